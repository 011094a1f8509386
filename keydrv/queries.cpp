/*
 * Sends a signature through INT 15h and reads the resident copy's answer from the same three
 * registers.
 */
#include "queries.h"

#include "platform/services.h"

static RegisterSet raiseQuery(QueryWords signature)
{
    RegisterSet regs = initialRegisters();
    regs.ax = 0x4F00;  // keyboard intercept of scan code 00h: no key types anything
    regs.bx = signature.bx;
    regs.cx = signature.cx;
    regs.dx = signature.dx;
    callInterrupt(0x15, regs);
    return regs;
}

bool queryPresence()
{
    const RegisterSet reply = raiseQuery(presenceSignature);
    return QueryWords{reply.bx, reply.cx, reply.dx} == presenceAnswer;
}

ResidentState queryRemoval()
{
    const RegisterSet reply = raiseQuery(removalSignature);
    // Undoes answerRemovalQuery's order: PSP segment from DX, previous offset from CX, previous
    // segment from BX.
    return {reply.dx, reply.cx, reply.bx};
}
