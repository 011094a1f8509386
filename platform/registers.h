// The two register images of the system: RegisterSet, handed to one BIOS or
// DOS service and read back after it, and InterruptFrame, the interrupted
// caller's registers as the INT 15h entry saves them on the caller's stack.
#pragma once

#include "register_offsets.h"
#include "types.h"

#include <stddef.h>

#define BYTE_PAIR(word, lo, hi) \
    union {                     \
        u16 word;               \
        struct {                \
            u8 lo, hi;          \
        };                      \
    }

struct RegisterSet {
    BYTE_PAIR(ax, al, ah);
    BYTE_PAIR(bx, bl, bh);
    BYTE_PAIR(cx, cl, ch);
    BYTE_PAIR(dx, dl, dh);
    u16 si, di, bp, ds, es;
    u16 flags;  // read back only; carry is bit 0
};

#undef BYTE_PAIR

enum : u16 { carryFlag = 0x0001 };

#define DWORD_VIEW(dword, word, lo, hi) \
    union {                             \
        u32 dword;                      \
        u16 word;                       \
        struct {                        \
            u8 lo, hi;                  \
        };                              \
    }

// Lowest address first, in the order platform/interrupt.S pushes: the
// PUSHAD image between the segment registers and the copy of the live
// flags, then what the INT instruction itself pushed.
struct InterruptFrame {
    u16 es, ds;
    u32 edi, esi, ebp, esp;
    DWORD_VIEW(ebx, bx, bl, bh);
    DWORD_VIEW(edx, dx, dl, dh);
    DWORD_VIEW(ecx, cx, cl, ch);
    DWORD_VIEW(eax, ax, al, ah);
    u16 liveFlags;  // the flags as the INT left them, for chaining
    u16 ip, cs, flags;
};

#undef DWORD_VIEW

// The offsets the assembly uses, field by field.
static_assert(offsetof(RegisterSet, ax) == REGS_AX, "RegisterSet.ax");
static_assert(offsetof(RegisterSet, bx) == REGS_BX, "RegisterSet.bx");
static_assert(offsetof(RegisterSet, cx) == REGS_CX, "RegisterSet.cx");
static_assert(offsetof(RegisterSet, dx) == REGS_DX, "RegisterSet.dx");
static_assert(offsetof(RegisterSet, si) == REGS_SI, "RegisterSet.si");
static_assert(offsetof(RegisterSet, di) == REGS_DI, "RegisterSet.di");
static_assert(offsetof(RegisterSet, bp) == REGS_BP, "RegisterSet.bp");
static_assert(offsetof(RegisterSet, ds) == REGS_DS, "RegisterSet.ds");
static_assert(offsetof(RegisterSet, es) == REGS_ES, "RegisterSet.es");
static_assert(offsetof(RegisterSet, flags) == REGS_FLAGS, "RegisterSet.flags");
static_assert(sizeof(RegisterSet) == REGS_FLAGS + 2, "RegisterSet is ten words");

static_assert(offsetof(InterruptFrame, esp) - offsetof(InterruptFrame, edi) == PUSHAD_ESP,
              "the saved ESP within the PUSHAD image");
static_assert(sizeof(InterruptFrame) == 4 + 32 + 2 + 6, "InterruptFrame is what interrupt.S pushes");
