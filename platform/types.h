// Fixed-width types shared by the DOS programs and their host-side tests.
#pragma once

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;

// The services and the handler's helpers are a few instructions each; they
// are inlined wherever the optimiser would rather not.
#define ALWAYS_INLINE [[gnu::always_inline]] inline

static_assert(sizeof(u16) == 2 && sizeof(u32) == 4, "u16/u32 widths");

// A real-mode far address, laid out as the CPU reads one from memory
// (offset first), so an interrupt vector or a saved handler is one of these.
struct FarPointer {
    u16 offset;
    u16 segment;
};

constexpr bool operator==(FarPointer a, FarPointer b) { return a.offset == b.offset && a.segment == b.segment; }
