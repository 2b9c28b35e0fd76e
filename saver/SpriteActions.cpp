// The fifteen sprite actions, as data: every frame a sprite can show is a named frame state (the
// sheet row, the frame's width, whether it is mirrored, its column, the phase and direction the
// slot holds in it, how it moves the sprite, and the state that follows), and each action is an
// entry into that table. Each tick draws the slot's current frame, then takes the next state's
// column, phase and direction, moves the sprite and wraps it at the screen edges.
#include "SpriteActions.h"

namespace {

// The slot's phase or direction is not part of the state: it is kept as it is.
constexpr int kAny = -1;

// A slot stores no frame number. CurrentFrame finds its state again on each tick from action,
// column, phase and direction, so two states of one action must differ in at least one of the last
// three. StopRightWaveA1 and StopRightWaveB1 share column 32 and are told apart by phase 6 and 7.
struct FrameState {
    // TablesInOrder compares it with the row's index at compile time; the running code finds rows
    // by index and does not read it.
    int name;  // the state's own name: the table is in the order of FrameName
    SpriteAction action;
    // Left-facing and right-facing actions share their rows: WalkRight and WalkLeft both use row
    // 1, the second one mirrored.
    int row;
    // It also sets how far a sprite moving left must go before it wraps, so it affects movement as
    // well as drawing.
    int width;  // 32, or 40 for the wide braking frames
    bool mirrored;
    // The frame's left-hand column; a mirrored frame is addressed by its right-hand end (255, not
    // 256, for the last one).
    int column;
    // Used in two ways: as a condition when CurrentFrame looks for the slot's state, and as the
    // value stored in the slot when this state comes next. With kAny it neither restricts the
    // search nor changes the slot.
    int phase;
    // Works like phase. The IdleSwing states are the ones that name a value, so the direction a
    // swing ends with survives the actions that follow it.
    int direction;
    // At GirlSize 2 a dx of 4 moves the sprite 8 pixels. The move comes after the draw, so it
    // shows on the next tick.
    int dx;  // move per tick, in units of GirlSize; its sign picks the horizontal wrap
    // Screen y grows downwards, so the upward walks have -3.
    int dy;  // likewise for the vertical wrap
    // Whether the move wraps at the edges. The one step back when a stopping sprite turns round
    // does not.
    bool wraps;
    // An index into kFrames, within the same action. Following it never leaves the action; a
    // change of action comes from StepBehaviour, which replaces the slot's action and column.
    int next;
};

// clang-format off
enum FrameName {
    // Each walk is a loop of eight frames. A full stretch of 32 ticks is four loops, so when
    // StepBehaviour picks the same walk again, frame 0 is due anyway and the restart is not
    // visible.
    WalkDown0, WalkDown1, WalkDown2, WalkDown3, WalkDown4, WalkDown5, WalkDown6, WalkDown7,
    WalkRight0, WalkRight1, WalkRight2, WalkRight3, WalkRight4, WalkRight5, WalkRight6, WalkRight7,
    WalkLeft0, WalkLeft1, WalkLeft2, WalkLeft3, WalkLeft4, WalkLeft5, WalkLeft6, WalkLeft7,
    WalkUp0, WalkUp1, WalkUp2, WalkUp3, WalkUp4, WalkUp5, WalkUp6, WalkUp7,
    WalkUpRight0, WalkUpRight1, WalkUpRight2, WalkUpRight3, WalkUpRight4, WalkUpRight5, WalkUpRight6, WalkUpRight7,
    WalkUpLeft0, WalkUpLeft1, WalkUpLeft2, WalkUpLeft3, WalkUpLeft4, WalkUpLeft5, WalkUpLeft6, WalkUpLeft7,
    WalkDownRight0, WalkDownRight1, WalkDownRight2, WalkDownRight3, WalkDownRight4, WalkDownRight5, WalkDownRight6,
        WalkDownRight7,
    WalkDownLeft0, WalkDownLeft1, WalkDownLeft2, WalkDownLeft3, WalkDownLeft4, WalkDownLeft5, WalkDownLeft6,
        WalkDownLeft7,
    // The idle loops have seven frames, so 32 ticks are four loops and four frames. Picking the
    // same idle again goes back to frame 0 where frame 4 was due.
    IdleA0, IdleA1, IdleA2, IdleA3, IdleA4, IdleA5, IdleA6,
    IdleB0, IdleB1, IdleB2, IdleB3, IdleB4, IdleB5, IdleB6,
    // Two braking frames still move the sprite, six holds repeat one picture while the phase
    // counts from 0 to 5, and the waves use phases 6, 7 and 8. These take 15 ticks, after which
    // Rest3 and Rest4 alternate. The 32nd tick draws Rest3, so Rest4 is due, and that is the state
    // kEntries resumes in when the stop is picked again.
    StopRightBrake0, StopRightBrake1, StopRightHold0, StopRightHold1, StopRightHold2, StopRightHold3, StopRightHold4,
        StopRightHold5, StopRightWaveA0, StopRightWaveA1, StopRightWaveA2, StopRightWaveB1, StopRightWaveB2,
        StopRightWaveC1, StopRightWaveC2, StopRightRest3, StopRightRest4,
    // The same chain as StopRight, mirrored, so the columns are right-hand ends: the wide frames
    // at 0, 40 and 80 become 39, 79 and 119, and the row 8 frames at 0 and 32 become 32 and 64.
    // These exact numbers are also what CurrentFrame matches, so a change to one must not leave
    // another value in the slot.
    StopLeftBrake0, StopLeftBrake1, StopLeftHold0, StopLeftHold1, StopLeftHold2, StopLeftHold3, StopLeftHold4,
        StopLeftHold5, StopLeftWaveA0, StopLeftWaveA1, StopLeftWaveA2, StopLeftWaveB1, StopLeftWaveB2,
        StopLeftWaveC1, StopLeftWaveC2, StopLeftRest3, StopLeftRest4,
    // The normal loop has nine frames: out through columns 0 to 128, back from 128 to 32, then out
    // again. No state leads to IdleSwingBack0; it is reached when a step sets column 0 while the
    // direction is still 1. That happens after a first swing of 32 ticks, which ends with
    // IdleSwingBack4 due and the direction at 1.
    IdleSwingOut0, IdleSwingOut1, IdleSwingOut2, IdleSwingOut3, IdleSwingOut4, IdleSwingBack4, IdleSwingBack3,
        IdleSwingBack2, IdleSwingBack1, IdleSwingBack0,
    // The exits move 3 units a tick where the walks move 4. How many times the loop runs depends
    // on the distance to the edge, because RunSpriteAction holds back the behaviour step until the
    // sprite is off the screen.
    LeaveRight0, LeaveRight1, LeaveRight2, LeaveRight3, LeaveRight4, LeaveRight5, LeaveRight6, LeaveRight7,
    LeaveLeft0, LeaveLeft1, LeaveLeft2, LeaveLeft3, LeaveLeft4, LeaveLeft5, LeaveLeft6, LeaveLeft7,
};

// In the order of FrameName.
constexpr FrameState kFrames[] = {
    // name           action         row width mirror column phase dir dx dy wraps  next
    {WalkDown0,       WalkDown,      0,  32, false, 0,   kAny, kAny, 0,  3,  true,  WalkDown1},
    {WalkDown1,       WalkDown,      0,  32, false, 32,  kAny, kAny, 0,  3,  true,  WalkDown2},
    {WalkDown2,       WalkDown,      0,  32, false, 64,  kAny, kAny, 0,  3,  true,  WalkDown3},
    {WalkDown3,       WalkDown,      0,  32, false, 96,  kAny, kAny, 0,  3,  true,  WalkDown4},
    {WalkDown4,       WalkDown,      0,  32, false, 128, kAny, kAny, 0,  3,  true,  WalkDown5},
    {WalkDown5,       WalkDown,      0,  32, false, 160, kAny, kAny, 0,  3,  true,  WalkDown6},
    {WalkDown6,       WalkDown,      0,  32, false, 192, kAny, kAny, 0,  3,  true,  WalkDown7},
    {WalkDown7,       WalkDown,      0,  32, false, 224, kAny, kAny, 0,  3,  true,  WalkDown0},
    {WalkRight0,      WalkRight,     1,  32, false, 0,   kAny, kAny, 4,  0,  true,  WalkRight1},
    {WalkRight1,      WalkRight,     1,  32, false, 32,  kAny, kAny, 4,  0,  true,  WalkRight2},
    {WalkRight2,      WalkRight,     1,  32, false, 64,  kAny, kAny, 4,  0,  true,  WalkRight3},
    {WalkRight3,      WalkRight,     1,  32, false, 96,  kAny, kAny, 4,  0,  true,  WalkRight4},
    {WalkRight4,      WalkRight,     1,  32, false, 128, kAny, kAny, 4,  0,  true,  WalkRight5},
    {WalkRight5,      WalkRight,     1,  32, false, 160, kAny, kAny, 4,  0,  true,  WalkRight6},
    {WalkRight6,      WalkRight,     1,  32, false, 192, kAny, kAny, 4,  0,  true,  WalkRight7},
    {WalkRight7,      WalkRight,     1,  32, false, 224, kAny, kAny, 4,  0,  true,  WalkRight0},
    {WalkLeft0,       WalkLeft,      1,  32, true,  32,  kAny, kAny, -4, 0,  true,  WalkLeft1},
    {WalkLeft1,       WalkLeft,      1,  32, true,  64,  kAny, kAny, -4, 0,  true,  WalkLeft2},
    {WalkLeft2,       WalkLeft,      1,  32, true,  96,  kAny, kAny, -4, 0,  true,  WalkLeft3},
    {WalkLeft3,       WalkLeft,      1,  32, true,  128, kAny, kAny, -4, 0,  true,  WalkLeft4},
    {WalkLeft4,       WalkLeft,      1,  32, true,  160, kAny, kAny, -4, 0,  true,  WalkLeft5},
    {WalkLeft5,       WalkLeft,      1,  32, true,  192, kAny, kAny, -4, 0,  true,  WalkLeft6},
    {WalkLeft6,       WalkLeft,      1,  32, true,  224, kAny, kAny, -4, 0,  true,  WalkLeft7},
    {WalkLeft7,       WalkLeft,      1,  32, true,  255, kAny, kAny, -4, 0,  true,  WalkLeft0},
    {WalkUp0,         WalkUp,        4,  32, false, 0,   kAny, kAny, 0,  -3, true,  WalkUp1},
    {WalkUp1,         WalkUp,        4,  32, false, 32,  kAny, kAny, 0,  -3, true,  WalkUp2},
    {WalkUp2,         WalkUp,        4,  32, false, 64,  kAny, kAny, 0,  -3, true,  WalkUp3},
    {WalkUp3,         WalkUp,        4,  32, false, 96,  kAny, kAny, 0,  -3, true,  WalkUp4},
    {WalkUp4,         WalkUp,        4,  32, false, 128, kAny, kAny, 0,  -3, true,  WalkUp5},
    {WalkUp5,         WalkUp,        4,  32, false, 160, kAny, kAny, 0,  -3, true,  WalkUp6},
    {WalkUp6,         WalkUp,        4,  32, false, 192, kAny, kAny, 0,  -3, true,  WalkUp7},
    {WalkUp7,         WalkUp,        4,  32, false, 224, kAny, kAny, 0,  -3, true,  WalkUp0},
    {WalkUpRight0,    WalkUpRight,   2,  32, false, 0,   kAny, kAny, 4,  -3, true,  WalkUpRight1},
    {WalkUpRight1,    WalkUpRight,   2,  32, false, 32,  kAny, kAny, 4,  -3, true,  WalkUpRight2},
    {WalkUpRight2,    WalkUpRight,   2,  32, false, 64,  kAny, kAny, 4,  -3, true,  WalkUpRight3},
    {WalkUpRight3,    WalkUpRight,   2,  32, false, 96,  kAny, kAny, 4,  -3, true,  WalkUpRight4},
    {WalkUpRight4,    WalkUpRight,   2,  32, false, 128, kAny, kAny, 4,  -3, true,  WalkUpRight5},
    {WalkUpRight5,    WalkUpRight,   2,  32, false, 160, kAny, kAny, 4,  -3, true,  WalkUpRight6},
    {WalkUpRight6,    WalkUpRight,   2,  32, false, 192, kAny, kAny, 4,  -3, true,  WalkUpRight7},
    {WalkUpRight7,    WalkUpRight,   2,  32, false, 224, kAny, kAny, 4,  -3, true,  WalkUpRight0},
    {WalkUpLeft0,     WalkUpLeft,    2,  32, true,  32,  kAny, kAny, -4, -3, true,  WalkUpLeft1},
    {WalkUpLeft1,     WalkUpLeft,    2,  32, true,  64,  kAny, kAny, -4, -3, true,  WalkUpLeft2},
    {WalkUpLeft2,     WalkUpLeft,    2,  32, true,  96,  kAny, kAny, -4, -3, true,  WalkUpLeft3},
    {WalkUpLeft3,     WalkUpLeft,    2,  32, true,  128, kAny, kAny, -4, -3, true,  WalkUpLeft4},
    {WalkUpLeft4,     WalkUpLeft,    2,  32, true,  160, kAny, kAny, -4, -3, true,  WalkUpLeft5},
    {WalkUpLeft5,     WalkUpLeft,    2,  32, true,  192, kAny, kAny, -4, -3, true,  WalkUpLeft6},
    {WalkUpLeft6,     WalkUpLeft,    2,  32, true,  224, kAny, kAny, -4, -3, true,  WalkUpLeft7},
    {WalkUpLeft7,     WalkUpLeft,    2,  32, true,  255, kAny, kAny, -4, -3, true,  WalkUpLeft0},
    {WalkDownRight0,  WalkDownRight, 3,  32, false, 0,   kAny, kAny, 4,  3,  true,  WalkDownRight1},
    {WalkDownRight1,  WalkDownRight, 3,  32, false, 32,  kAny, kAny, 4,  3,  true,  WalkDownRight2},
    {WalkDownRight2,  WalkDownRight, 3,  32, false, 64,  kAny, kAny, 4,  3,  true,  WalkDownRight3},
    {WalkDownRight3,  WalkDownRight, 3,  32, false, 96,  kAny, kAny, 4,  3,  true,  WalkDownRight4},
    {WalkDownRight4,  WalkDownRight, 3,  32, false, 128, kAny, kAny, 4,  3,  true,  WalkDownRight5},
    {WalkDownRight5,  WalkDownRight, 3,  32, false, 160, kAny, kAny, 4,  3,  true,  WalkDownRight6},
    {WalkDownRight6,  WalkDownRight, 3,  32, false, 192, kAny, kAny, 4,  3,  true,  WalkDownRight7},
    {WalkDownRight7,  WalkDownRight, 3,  32, false, 224, kAny, kAny, 4,  3,  true,  WalkDownRight0},
    {WalkDownLeft0,   WalkDownLeft,  3,  32, true,  32,  kAny, kAny, -4, 3,  true,  WalkDownLeft1},
    {WalkDownLeft1,   WalkDownLeft,  3,  32, true,  64,  kAny, kAny, -4, 3,  true,  WalkDownLeft2},
    {WalkDownLeft2,   WalkDownLeft,  3,  32, true,  96,  kAny, kAny, -4, 3,  true,  WalkDownLeft3},
    {WalkDownLeft3,   WalkDownLeft,  3,  32, true,  128, kAny, kAny, -4, 3,  true,  WalkDownLeft4},
    {WalkDownLeft4,   WalkDownLeft,  3,  32, true,  160, kAny, kAny, -4, 3,  true,  WalkDownLeft5},
    {WalkDownLeft5,   WalkDownLeft,  3,  32, true,  192, kAny, kAny, -4, 3,  true,  WalkDownLeft6},
    {WalkDownLeft6,   WalkDownLeft,  3,  32, true,  224, kAny, kAny, -4, 3,  true,  WalkDownLeft7},
    {WalkDownLeft7,   WalkDownLeft,  3,  32, true,  255, kAny, kAny, -4, 3,  true,  WalkDownLeft0},
    {IdleA0,          IdleA,         5,  32, false, 0,   kAny, kAny, 0,  0,  true,  IdleA1},
    {IdleA1,          IdleA,         5,  32, false, 32,  kAny, kAny, 0,  0,  true,  IdleA2},
    {IdleA2,          IdleA,         5,  32, false, 64,  kAny, kAny, 0,  0,  true,  IdleA3},
    {IdleA3,          IdleA,         5,  32, false, 96,  kAny, kAny, 0,  0,  true,  IdleA4},
    {IdleA4,          IdleA,         5,  32, false, 128, kAny, kAny, 0,  0,  true,  IdleA5},
    {IdleA5,          IdleA,         5,  32, false, 160, kAny, kAny, 0,  0,  true,  IdleA6},
    {IdleA6,          IdleA,         5,  32, false, 192, kAny, kAny, 0,  0,  true,  IdleA0},
    {IdleB0,          IdleB,         9,  32, false, 0,   kAny, kAny, 0,  0,  true,  IdleB1},
    {IdleB1,          IdleB,         9,  32, false, 32,  kAny, kAny, 0,  0,  true,  IdleB2},
    {IdleB2,          IdleB,         9,  32, false, 64,  kAny, kAny, 0,  0,  true,  IdleB3},
    {IdleB3,          IdleB,         9,  32, false, 96,  kAny, kAny, 0,  0,  true,  IdleB4},
    {IdleB4,          IdleB,         9,  32, false, 128, kAny, kAny, 0,  0,  true,  IdleB5},
    {IdleB5,          IdleB,         9,  32, false, 160, kAny, kAny, 0,  0,  true,  IdleB6},
    {IdleB6,          IdleB,         9,  32, false, 192, kAny, kAny, 0,  0,  true,  IdleB0},
    {StopRightBrake0, StopRight,     6,  40, false, 0,   0,    kAny, 4,  0,  true,  StopRightBrake1},
    {StopRightBrake1, StopRight,     6,  40, false, 40,  0,    kAny, 4,  0,  true,  StopRightHold0},
    {StopRightHold0,  StopRight,     6,  40, false, 80,  0,    kAny, 0,  0,  false, StopRightHold1},
    {StopRightHold1,  StopRight,     6,  40, false, 80,  1,    kAny, 0,  0,  false, StopRightHold2},
    {StopRightHold2,  StopRight,     6,  40, false, 80,  2,    kAny, 0,  0,  false, StopRightHold3},
    {StopRightHold3,  StopRight,     6,  40, false, 80,  3,    kAny, 0,  0,  false, StopRightHold4},
    {StopRightHold4,  StopRight,     6,  40, false, 80,  4,    kAny, 0,  0,  false, StopRightHold5},
    {StopRightHold5,  StopRight,     6,  40, false, 80,  5,    kAny, 0,  0,  false, StopRightWaveA0},
    {StopRightWaveA0, StopRight,     8,  32, false, 0,   6,    kAny, 0,  0,  false, StopRightWaveA1},
    {StopRightWaveA1, StopRight,     8,  32, false, 32,  6,    kAny, 0,  0,  false, StopRightWaveA2},
    {StopRightWaveA2, StopRight,     8,  32, false, 64,  6,    kAny, 0,  0,  false, StopRightWaveB1},
    {StopRightWaveB1, StopRight,     8,  32, false, 32,  7,    kAny, 0,  0,  false, StopRightWaveB2},
    {StopRightWaveB2, StopRight,     8,  32, false, 64,  7,    kAny, 0,  0,  false, StopRightWaveC1},
    {StopRightWaveC1, StopRight,     8,  32, false, 32,  8,    kAny, 0,  0,  false, StopRightWaveC2},
    {StopRightWaveC2, StopRight,     8,  32, false, 64,  8,    kAny, 0,  0,  false, StopRightRest3},
    {StopRightRest3,  StopRight,     8,  32, false, 96,  8,    kAny, 0,  0,  false, StopRightRest4},
    {StopRightRest4,  StopRight,     8,  32, false, 128, 8,    kAny, 0,  0,  false, StopRightRest3},
    {StopLeftBrake0,  StopLeft,      6,  40, true,  39,  0,    kAny, -4, 0,  true,  StopLeftBrake1},
    {StopLeftBrake1,  StopLeft,      6,  40, true,  79,  0,    kAny, -4, 0,  true,  StopLeftHold0},
    {StopLeftHold0,   StopLeft,      6,  40, true,  119, 0,    kAny, 0,  0,  false, StopLeftHold1},
    {StopLeftHold1,   StopLeft,      6,  40, true,  119, 1,    kAny, 0,  0,  false, StopLeftHold2},
    {StopLeftHold2,   StopLeft,      6,  40, true,  119, 2,    kAny, 0,  0,  false, StopLeftHold3},
    {StopLeftHold3,   StopLeft,      6,  40, true,  119, 3,    kAny, 0,  0,  false, StopLeftHold4},
    {StopLeftHold4,   StopLeft,      6,  40, true,  119, 4,    kAny, 0,  0,  false, StopLeftHold5},
    {StopLeftHold5,   StopLeft,      6,  40, true,  119, 5,    kAny, 8,  0,  false, StopLeftWaveA0},
    {StopLeftWaveA0,  StopLeft,      8,  32, true,  32,  6,    kAny, 0,  0,  false, StopLeftWaveA1},
    {StopLeftWaveA1,  StopLeft,      8,  32, true,  64,  6,    kAny, 0,  0,  false, StopLeftWaveA2},
    {StopLeftWaveA2,  StopLeft,      8,  32, true,  96,  6,    kAny, 0,  0,  false, StopLeftWaveB1},
    {StopLeftWaveB1,  StopLeft,      8,  32, true,  64,  7,    kAny, 0,  0,  false, StopLeftWaveB2},
    {StopLeftWaveB2,  StopLeft,      8,  32, true,  96,  7,    kAny, 0,  0,  false, StopLeftWaveC1},
    {StopLeftWaveC1,  StopLeft,      8,  32, true,  64,  8,    kAny, 0,  0,  false, StopLeftWaveC2},
    {StopLeftWaveC2,  StopLeft,      8,  32, true,  96,  8,    kAny, 0,  0,  false, StopLeftRest3},
    {StopLeftRest3,   StopLeft,      8,  32, true,  128, 8,    kAny, 0,  0,  false, StopLeftRest4},
    {StopLeftRest4,   StopLeft,      8,  32, true,  160, 8,    kAny, 0,  0,  false, StopLeftRest3},
    {IdleSwingOut0,   IdleSwing,     10, 32, false, 0,   kAny, 0,    0,  0,  true,  IdleSwingOut1},
    {IdleSwingOut1,   IdleSwing,     10, 32, false, 32,  kAny, 0,    0,  0,  true,  IdleSwingOut2},
    {IdleSwingOut2,   IdleSwing,     10, 32, false, 64,  kAny, 0,    0,  0,  true,  IdleSwingOut3},
    {IdleSwingOut3,   IdleSwing,     10, 32, false, 96,  kAny, 0,    0,  0,  true,  IdleSwingOut4},
    {IdleSwingOut4,   IdleSwing,     10, 32, false, 128, kAny, 0,    0,  0,  true,  IdleSwingBack4},
    {IdleSwingBack4,  IdleSwing,     11, 32, false, 128, kAny, 1,    0,  0,  true,  IdleSwingBack3},
    {IdleSwingBack3,  IdleSwing,     11, 32, false, 96,  kAny, 1,    0,  0,  true,  IdleSwingBack2},
    {IdleSwingBack2,  IdleSwing,     11, 32, false, 64,  kAny, 1,    0,  0,  true,  IdleSwingBack1},
    {IdleSwingBack1,  IdleSwing,     11, 32, false, 32,  kAny, 1,    0,  0,  true,  IdleSwingOut0},
    {IdleSwingBack0,  IdleSwing,     11, 32, false, 0,   kAny, 1,    0,  0,  true,  IdleSwingOut0},
    {LeaveRight0,     LeaveRight,    7,  32, false, 0,   kAny, kAny, 3,  0,  true,  LeaveRight1},
    {LeaveRight1,     LeaveRight,    7,  32, false, 32,  kAny, kAny, 3,  0,  true,  LeaveRight2},
    {LeaveRight2,     LeaveRight,    7,  32, false, 64,  kAny, kAny, 3,  0,  true,  LeaveRight3},
    {LeaveRight3,     LeaveRight,    7,  32, false, 96,  kAny, kAny, 3,  0,  true,  LeaveRight4},
    {LeaveRight4,     LeaveRight,    7,  32, false, 128, kAny, kAny, 3,  0,  true,  LeaveRight5},
    {LeaveRight5,     LeaveRight,    7,  32, false, 160, kAny, kAny, 3,  0,  true,  LeaveRight6},
    {LeaveRight6,     LeaveRight,    7,  32, false, 192, kAny, kAny, 3,  0,  true,  LeaveRight7},
    {LeaveRight7,     LeaveRight,    7,  32, false, 224, kAny, kAny, 3,  0,  true,  LeaveRight0},
    {LeaveLeft0,      LeaveLeft,     7,  32, true,  32,  kAny, kAny, -3, 0,  true,  LeaveLeft1},
    {LeaveLeft1,      LeaveLeft,     7,  32, true,  64,  kAny, kAny, -3, 0,  true,  LeaveLeft2},
    {LeaveLeft2,      LeaveLeft,     7,  32, true,  96,  kAny, kAny, -3, 0,  true,  LeaveLeft3},
    {LeaveLeft3,      LeaveLeft,     7,  32, true,  128, kAny, kAny, -3, 0,  true,  LeaveLeft4},
    {LeaveLeft4,      LeaveLeft,     7,  32, true,  160, kAny, kAny, -3, 0,  true,  LeaveLeft5},
    {LeaveLeft5,      LeaveLeft,     7,  32, true,  192, kAny, kAny, -3, 0,  true,  LeaveLeft6},
    {LeaveLeft6,      LeaveLeft,     7,  32, true,  224, kAny, kAny, -3, 0,  true,  LeaveLeft7},
    {LeaveLeft7,      LeaveLeft,     7,  32, true,  255, kAny, kAny, -3, 0,  true,  LeaveLeft0},
};
// clang-format on

constexpr int kFrameCount = (int)(sizeof kFrames / sizeof kFrames[0]);

// Each action's entry: the state a behaviour step starts it in, and, for the stops, the state it
// resumes in when a step picks it again (the phase it reached is kept).
struct ActionEntry {
    // Repeats the row's index so that TablesInOrder can check it; lookups go by index alone.
    SpriteAction action;
    // Taken when the phase is 0. StepBehaviour clears the phase on a new stop or exit before it
    // asks for the column, so a new stop begins with its brakes.
    int enter;
    // Taken when the phase is not 0. A stop picked again has reached phase 8, which is the phase
    // its Rest4 state requires. The other actions have the same state here as in enter, so the
    // phase makes no difference to them.
    int resume;
    // OnTimer and StepBehaviour use these to decide whether to step off the screen, clear the
    // phase or shift the sprite; RunSpriteAction uses them to recognise an exit.
    SpriteActionTraits traits;
};

// One row for each action, in the order of SpriteAction, because the action number is the index.
// The shift is in units of GirlSize: at size 2 StopLeft enters 16 pixels further left, and the dx
// of 8 in StopLeftHold5 gives those 16 pixels back just before the narrower frames begin.
constexpr ActionEntry kEntries[kSpriteActionCount] = {
    {WalkDown, WalkDown0, WalkDown0, {0, false, false}},
    {WalkRight, WalkRight0, WalkRight0, {0, false, false}},
    {WalkLeft, WalkLeft0, WalkLeft0, {0, false, false}},
    {WalkUp, WalkUp0, WalkUp0, {0, false, false}},
    {WalkUpRight, WalkUpRight0, WalkUpRight0, {0, false, false}},
    {WalkUpLeft, WalkUpLeft0, WalkUpLeft0, {0, false, false}},
    {WalkDownRight, WalkDownRight0, WalkDownRight0, {0, false, false}},
    {WalkDownLeft, WalkDownLeft0, WalkDownLeft0, {0, false, false}},
    {IdleA, IdleA0, IdleA0, {0, false, false}},
    {IdleB, IdleB0, IdleB0, {0, false, false}},
    // The wide left-facing frames begin 8 pixels further left.
    {StopRight, StopRightBrake0, StopRightRest4, {0, true, false}},
    {StopLeft, StopLeftBrake0, StopLeftRest4, {-8, true, false}},
    // A direction left at 1 by an earlier swing is kept: the swing then begins on the way back.
    {IdleSwing, IdleSwingOut0, IdleSwingOut0, {0, false, false}},
    {LeaveRight, LeaveRight0, LeaveRight0, {0, true, true}},
    {LeaveLeft, LeaveLeft0, LeaveLeft0, {0, true, true}},
};

// Where each action's states begin in the table, and how many there are.
struct ActionRange {
    // Starting both at zero lets FindRanges count in place, and gives its local variable a defined
    // value, which compile-time evaluation needs.
    int first = 0;
    int count = 0;
};

// Wraps the array in a struct because a function cannot return a plain array.
struct ActionRanges {
    ActionRange of[kSpriteActionCount];
};

// Walks the table backwards so that the last write to an action's first is its lowest index, with
// no comparison needed. For WalkRight the loop meets rows 15 down to 8, which leaves first at 8
// and count at 8.
constexpr ActionRanges FindRanges() {
    ActionRanges r;
    for (int i = kFrameCount - 1; i >= 0; --i) {
        r.of[kFrames[i].action].first = i;
        r.of[kFrames[i].action].count += 1;
    }
    return r;
}

// Evaluated at compile time, so the assertion below can read it and nothing has to be built at
// start-up.
constexpr ActionRanges kRanges = FindRanges();

// A first index and a count describe an action's states only if no other action's row stands
// between them. If the last WalkDown row were moved behind the WalkRight rows, WalkDown would
// still have first 0 and count 8, but row 7 would belong to WalkRight, and this returns false.
constexpr bool ActionsAreContiguous() {
    for (int a = 0; a < kSpriteActionCount; ++a)
        for (int i = kRanges.of[a].first; i < kRanges.of[a].first + kRanges.of[a].count; ++i)
            if (kFrames[i].action != a) return false;
    return true;
}
static_assert(ActionsAreContiguous(), "each action's frame states stand together");

// Does no range check: the action must be from 0 to kSpriteActionCount - 1, which RunSpriteAction
// makes sure of before it calls CurrentFrame.
const ActionRange& RangeOf(int action) { return kRanges.of[action]; }

// kAny is a wildcard on the required side alone. Its -1 cannot be mistaken for a real value, as
// the table's phases run from 0 to 8 and its directions are 0 and 1.
bool Holds(int required, int value) { return required == kAny || required == value; }

// The slot's frame state, from its action, column, phase and direction. A slot whose column no
// frame of its action has (only a test sets one) takes the action's first frame of its phase.
const FrameState& CurrentFrame(int action, int column, int phase, int direction) {
    // Searching just the action's own rows keeps equal columns of different actions apart, and
    // limits the scan to 17 rows at most, the length of a stop.
    const ActionRange& range = RangeOf(action);
    const FrameState* samePhase = nullptr;
    for (int i = range.first; i < range.first + range.count; ++i) {
        const FrameState& f = kFrames[i];
        // The phase is tested first because both the exact match and the fallback need it. A
        // StopRight slot with column 64 and phase 7 passes over StopRightWaveA2, which needs 6,
        // and finds StopRightWaveB2.
        if (!Holds(f.phase, phase)) continue;
        // The direction matters for the swing: column 64 is IdleSwingOut2 with direction 0 and
        // IdleSwingBack2 with direction 1.
        if (f.column == column && Holds(f.direction, direction)) return f;
        // Keeps the first candidate and ignores the direction. StopLeft with phase 3 and an
        // unknown column gives StopLeftHold3.
        if (!samePhase) samePhase = &f;
    }
    // When not even the phase occurs in the action, its first state is used, so there is a frame
    // to draw in every case. The reference points into the constant table and stays valid.
    return samePhase ? *samePhase : kFrames[range.first];
}

// Checks what the lookups take for granted: next, enter and resume are names used as indices, so a
// row out of place would silently turn each link to it into a link to a different frame.
constexpr bool TablesInOrder() {
    // The link must also stay within the action, because RunSpriteAction stores the next state's
    // column but not its action. A column from another action would then be searched for in the
    // wrong range.
    for (int i = 0; i < kFrameCount; ++i)
        if (kFrames[i].name != i || kFrames[kFrames[i].next].action != kFrames[i].action) return false;
    // EntryColumn likewise hands out a bare column, so both entry states must belong to the action
    // that the slot is given with it.
    for (int a = 0; a < kSpriteActionCount; ++a)
        if (kEntries[a].action != a || kFrames[kEntries[a].enter].action != a ||
            kFrames[kEntries[a].resume].action != a)
            return false;
    return true;
}
// A next beyond the end of the table stops the build as well, since compile-time evaluation cannot
// read outside an array.
static_assert(TablesInOrder(), "the frame states are in the order of their names, and stay within their actions");

}  // namespace

// Indexes the table unchecked, so the action must be a valid SpriteAction. The reference is to
// constant data and can be kept.
const SpriteActionTraits& TraitsOf(int action) { return kEntries[action].traits; }

// Gives the column alone; the caller must pass the phase the slot will really hold, or
// CurrentFrame will not find the state. For StopRight, phase 0 gives column 0 and phase 8 gives
// 128. SeedSprites passes 0 together with one of the first ten actions, none of which is a stop or
// an exit.
int EntryColumn(int action, int phase) {
    const ActionEntry& entry = kEntries[action];
    return kFrames[phase != 0 ? entry.resume : entry.enter].column;
}

// One tick of one sprite. The slot's values describe the frame to be drawn now, so the draw comes
// first and everything stored afterwards is for the next tick. OnTimer calls this once for each
// active sprite in draw order, then adds one to its tick and decides on a behaviour step.
void SaverWindow::RunSpriteAction(int slot) {
    const int a = action[slot];
    // The action is the index into both kRanges and kEntries, so a value outside them draws
    // nothing and leaves the slot as it is.
    if (a < 0 || a >= kSpriteActionCount) return;
    const int s = GirlSize, w = screenWidth, h = screenHeight;
    // References into the slot's position: the moves and wraps below take effect at once, which is
    // why the draw has to come before them.
    int& cx = x[slot];
    int& cy = y[slot];
    // Must be looked up before column, phase and direction change. The result refers to the table,
    // not to the slot, so it still describes the drawn frame when the move is made.
    const FrameState& frame = CurrentFrame(a, column[slot], phase[slot], direction[slot]);
    DrawSpriteFrame(cx, cy, frame.column, frame.row, frame.width, frame.mirrored ? TRUE : FALSE);

    const FrameState& next = kFrames[frame.next];
    // The column may stay the same, as from StopRightHold0 to StopRightHold1, where both have 80.
    // The phase stored next is then the one thing that moves the slot on.
    column[slot] = next.column;
    // kAny means keep, so it is not stored. Writing it would lose the value that the slot has to
    // carry on, such as the direction left by an earlier swing.
    if (next.phase != kAny) phase[slot] = next.phase;
    if (next.direction != kAny) direction[slot] = next.direction;

    const bool leaves = TraitsOf(a).leaves;
    // With OnTimer adding one afterwards, the count stays at 1 while an exit is under way and does
    // not reach 32. When the exit wraps, the last line sets 32, OnTimer makes it 33, and
    // StepBehaviour turns LeaveRight into WalkRight or LeaveLeft into WalkLeft for the return.
    if (leaves) tick[slot] = 0;
    // The move belongs to the frame just drawn, not to the next one: StopLeftHold5 is shown at its
    // shifted place, and its step back first shows with StopLeftWaveA0.
    cx += frame.dx * s;
    cy += frame.dy * s;
    // Makes a difference for StopLeftHold5, whose step of 8 units is taken without an edge test.
    // The other frames that stop here have no move at all.
    if (!frame.wraps) return;
    // Records the horizontal wraps alone, which is enough because the exits move sideways and have
    // a dy of 0.
    bool wrapped = false;
    // The sprite comes back from just outside the opposite edge: with a width of 800 and size 2,
    // reaching 800 puts it at -64. That value would pass the left-edge test for a 32-wide frame,
    // and the sign of dx is what keeps the next test from sending it straight back.
    if (frame.dx > 0 && cx >= w) cx = -32 * s, wrapped = true;
    // A frame is gone off the left edge once its whole width is.
    if (frame.dx < 0 && cx <= -frame.width * s) cx = w, wrapped = true;
    // The vertical wrap uses the height of 40 units in the same way: with a height of 600 and size
    // 2, reaching 600 gives -80. Here too the sign of dy keeps the line below from undoing it. A
    // diagonal walk can wrap on both axes in one tick.
    if (frame.dy > 0 && cy >= h) cy = -40 * s;
    if (frame.dy < 0 && cy <= -40 * s) cy = h;
    // An exit makes its behaviour step run in the very tick it leaves the screen.
    if (leaves && wrapped) tick[slot] = 32;
}
