// Her parts and poses. A Pose says where each part goes; DrawCharacter draws it into a frame.
#pragma once

#include "Canvas.h"

namespace artgen {

enum class View { Front, ThreeQuarter, Side, ThreeQuarterBack, Back };
enum class Eyes { Open, Happy, Shut, Wide };
enum class Mouth { Small, Smile, Open, Oh };
enum class Prop { None, Note, Drop, Sparkle, Surprise };

struct Pose {
    View view = View::Front;
    float x = 16.0f;     // centre column of her body in the frame
    int bob = 0;         // the upper body's offset (negative is up); the feet stay down
    int hop = 0;         // the whole figure off the ground
    int headDx = 0, headDy = 0;
    int look = 0;        // eyes moved this many pixels inside the face
    Eyes eyes = Eyes::Open;
    Mouth mouth = Mouth::Small;
    // Legs and arms: [0] is the near one in the side views, the viewer's left one otherwise.
    float footX[2] = {0, 0};     // the foot's offset from under the hip
    float footLift[2] = {0, 0};
    float handX[2] = {0, 0};     // the hand's offset from where it hangs
    float handY[2] = {0, 0};
    bool handsBehind = false;    // arms drawn behind the body
    float lean = 0;              // top of the body moved forwards (+x) relative to the hips
    float tailSway = 0;          // the twin tails swing this far (+x)
    float tipSway = 0;           // and their curled tips this much more
    float flare = 0;             // the skirt's hem widened
    bool flipped = false;        // drawn mirrored (her star clip is then on the far side)
    Prop prop = Prop::None;
    int propX = 0, propY = 0;
};

// Draws her into the canvas with the layout of a 32 x 40 frame whose body centre is pose.x,
// then outlines her.
void DrawCharacter(Canvas& frame, const Pose& pose);

// Her head and shoulders (for the icon): the head's centre at (hx, hy).
void DrawBust(Canvas& canvas, float hx, float hy, Eyes eyes, Mouth mouth);

}  // namespace artgen
