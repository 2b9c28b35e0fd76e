// The fifteen sprite actions as the behaviour steps see them: what entering one does to a slot.
// The frames themselves are a table in SpriteActions.cpp.
#pragma once
#include "SaverWindow.h"

constexpr int kSpriteActionCount = 15;

struct SpriteActionTraits {
    // Pixels, in units of GirlSize, that entering the action from another one moves the sprite.
    int entryShift;
    // The stops and the exits: entered from another action they start from phase 0, and their
    // behaviour step comes even while the sprite is partly off the screen.
    bool stopOrExit;
    // The exits hold the tick at 0 until the sprite has left the screen.
    bool leaves;
};

const SpriteActionTraits& TraitsOf(int action);
// The column a behaviour step gives a slot entering the action with this phase.
int EntryColumn(int action, int phase);
