// How a run of the driver finds a resident copy: two queries of its own,
// carried as signatures in BX, CX and DX on an ordinary INT 15h function 4Fh
// call. A machine without the driver hands the signature back unchanged.
#pragma once

#include "platform/types.h"

// What the resident copy knows about itself; zero until installation.
struct ResidentState {
    u16 pspSegment;
    u16 previousHandlerOffset;
    u16 previousHandlerSegment;
};

// The running program's own, which becomes the resident copy's.
extern "C" ResidentState residentState;

struct QueryWords {
    u16 bx, cx, dx;
};

constexpr bool operator==(QueryWords a, QueryWords b)
{
    return a.bx == b.bx && a.cx == b.cx && a.dx == b.dx;
}

inline constexpr QueryWords presenceSignature = {0x504C, 0x4B42, 0x3F3F};  // "PL" "KB" "??"
inline constexpr QueryWords presenceAnswer = {0x4F4B, 0x504C, 0x4B42};     // "OK" "PL" "KB"
inline constexpr QueryWords removalSignature = {presenceSignature.dx, presenceSignature.cx,
                                                presenceSignature.bx};

static_assert(presenceSignature.bx != presenceSignature.dx, "the two signatures differ");
static_assert(!(presenceAnswer == presenceSignature), "an unanswered query is told apart");
static_assert(presenceAnswer.bx != removalSignature.bx, "no call gets both answers");

// Responder side, run by the resident handler on the caller's BX, CX and DX
// of every function-4Fh call, presence first. Compared in the order BX, CX,
// DX; the first mismatch ends a test.
ALWAYS_INLINE void answerPresenceQuery(u16& bx, u16& cx, u16& dx)
{
    if (bx == presenceSignature.bx && cx == presenceSignature.cx && dx == presenceSignature.dx) {
        bx = presenceAnswer.bx;
        cx = presenceAnswer.cx;
        dx = presenceAnswer.dx;
    }
}

ALWAYS_INLINE void answerRemovalQuery(u16& bx, u16& cx, u16& dx, const ResidentState& state)
{
    if (bx == removalSignature.bx && cx == removalSignature.cx && dx == removalSignature.dx) {
        bx = state.previousHandlerSegment;
        cx = state.previousHandlerOffset;
        dx = state.pspSegment;
    }
}

// Requester side, used by the installer and remover.
bool queryPresence();
ResidentState queryRemoval();  // only after queryPresence() said yes
