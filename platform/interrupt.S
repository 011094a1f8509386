# keyboardInterceptHandler: where INT 15h lands while the driver is resident.
#
# The interrupted program may be 32-bit code running in real mode, so the
# entry saves every 32-bit register and the exit puts back even the high
# half of ESP, which the compiled code needs clear. What lies between entry
# and exit is InterruptFrame on the interrupted program's stack: the flags
# as the INT left them, PUSHAD, DS and ES. handleInterrupt15 (C++) reads and
# changes the frame and answers whether the call goes on to the previous
# handler. Nothing here writes memory other than that stack.

#include "register_offsets.h"

        .code16
        .text
        .globl  keyboardInterceptHandler
        .type   keyboardInterceptHandler, @function
keyboardInterceptHandler:
        pushfw
        pushal
        pushw   %ds
        pushw   %es
        cld
        pushw   %cs                     # our data lies in our code segment;
        popw    %ds                     # ES stays the caller's: the handler's
                                        # code has no string instruction
        movzwl  %sp, %esp
        movl    %esp, %eax              # &frame
        calll   handleInterrupt15
        testb   %al, %al                # from here on no instruction
        popw    %es                     # changes the flags before the jnz
        popw    %ds
        movw    %sp, %bx                # 16-bit addressing wraps with the stack
        movl    %ss:PUSHAD_ESP(%bx), %eax       # the caller's ESP, saved by PUSHAD:
        movw    %sp, %ax                # its high half with our SP
        movl    %eax, %esp
        popal
        jnz     chainToPrevious
        popfw
        iretw

# The previous handler gets the caller's registers and flags, with the
# caller's return address on the stack, and returns straight to the caller.
chainToPrevious:
        popfw
        ljmpw   *%cs:residentState + 2  # previousHandlerOffset, then segment
        .size   keyboardInterceptHandler, . - keyboardInterceptHandler
