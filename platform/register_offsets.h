// Where the assembly finds each register in the two register images. Plain
// numbers, so that the .S files can include them; registers.h checks every
// one against the C++ layout, so the two cannot drift apart.
#pragma once

// RegisterSet, for callInterrupt (intcall.S).
#define REGS_AX 0
#define REGS_BX 2
#define REGS_CX 4
#define REGS_DX 6
#define REGS_SI 8
#define REGS_DI 10
#define REGS_BP 12
#define REGS_DS 14
#define REGS_ES 16
#define REGS_FLAGS 18

// InterruptFrame, for the INT 15h entry (interrupt.S): the caller's ESP as
// PUSHAD saved it, counted from the start of the PUSHAD image.
#define PUSHAD_ESP 12
