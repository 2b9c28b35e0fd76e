/*
 * Turns a row and frame number into a pose, draws it in a small canvas and copies the canvases
 * into one sheet. BuildSheet goes through the rows, RowOf gives each row's frame count and width,
 * and DrawFrame asks PoseOf for the pose. Walking and running poses come from a sine over eight
 * frames, the others from tables and cases. A frame number must stay below the count from RowOf,
 * because it indexes those tables.
 */
#include "Sheet.h"

#include <cmath>

namespace artgen {

namespace {

constexpr float kPi = 3.14159265f;

int Round(float v) { return static_cast<int>(std::lround(v)); }

// One step of a walk: the feet swap over eight frames; the body rises as the legs pass.
Pose Walk(View view, int frame, float stride, float lift) {
    Pose p;
    p.view = view;
    float t = 2 * kPi * frame / 8.0f, s = std::sin(t), c = std::cos(t);
    p.bob = std::fabs(s) < 0.5f ? -1 : 0;
    switch (view) {
        case View::Side:
        case View::ThreeQuarter:
        case View::ThreeQuarterBack: {
            // Steps and arm swings look shorter when she is turned partly away from the side view.
            float k = view == View::Side ? 1.0f : 0.7f;
            // The foot follows the sine and lifts with the cosine, so it is up while it swings
            // forwards and down while it slides back. With stride 4 and lift 1.8 in the side view,
            // frames 0 to 2 put foot 0 at 0, 3, 4, lifted by 2, 1, 0.
            p.footX[0] = Round(stride * k * s);
            p.footX[1] = -p.footX[0];
            p.footLift[0] = Round(lift * std::max(0.0f, c));
            p.footLift[1] = Round(lift * std::max(0.0f, -c));
            p.handX[0] = -Round(2.5f * k * s);
            p.handX[1] = -p.handX[0];
            p.handY[0] = -Round(std::max(0.0f, -s));
            p.handY[1] = -Round(std::max(0.0f, s));
            p.tailSway = -1.0f;  // her tails trail behind her
            break;
        }
        case View::Front:
        case View::Back: {
            // From the front or back a step shows only as a lifted foot, so the stride is not
            // used. Foot 0 rises in frames 1 to 3 and foot 1 in 5 to 7, each together with the
            // opposite hand.
            p.footLift[0] = Round(lift * std::max(0.0f, s));
            p.footLift[1] = Round(lift * std::max(0.0f, -s));
            p.footX[0] = 0, p.footX[1] = 0;
            p.handY[0] = -Round(1.5f * std::max(0.0f, -s));
            p.handY[1] = -Round(1.5f * std::max(0.0f, s));
            p.handX[0] = Round(-0.6f * std::max(0.0f, -s));
            p.handX[1] = Round(0.6f * std::max(0.0f, s));
            p.tailSway = Round(0.8f * s);
            break;
        }
    }
    if (view == View::Back) p.mouth = Mouth::Small;
    return p;
}

// Starts from a side walk with longer, higher steps and overwrites the rest, so only the view and
// the feet of Walk survive. The hands stay at least 2 pixels up.
Pose Run(int frame) {
    Pose p = Walk(View::Side, frame, 6.0f, 3.0f);
    float t = 2 * kPi * frame / 8.0f, s = std::sin(t);
    p.lean = 2.0f;
    p.headDx = 1;
    // The drop shows in frames 1 and 5, one pixel lower the second time.
    if (frame % 4 == 1) p.prop = Prop::Drop, p.propX = 4, p.propY = 3 + (frame == 5);
    p.handX[0] = -Round(4.5f * s);
    p.handX[1] = -p.handX[0];
    p.handY[0] = -2 - Round(1.5f * std::max(0.0f, -s));
    p.handY[1] = -2 - Round(1.5f * std::max(0.0f, s));
    p.tailSway = -2.5f;
    p.mouth = Mouth::Open;
    p.bob = std::fabs(s) < 0.5f ? -2 : 0;
    p.flare = 0.5f;
    return p;
}

}  // namespace

// Frames times width must fit the sheet's 256 columns: 8 x 32 fills them, 3 x 40 takes 120.
RowLayout RowOf(int row) {
    switch (row) {
        case 5:
        case 9: return {7, 32};
        case 6: return {3, 40};
        case 8:
        case 10:
        case 11: return {5, 32};
        default: return {8, 32};
    }
}

Pose PoseOf(int row, int f) {
    switch (row) {
        case 0: return Walk(View::Front, f, 0, 1.6f);
        case 1: return Walk(View::Side, f, 4.0f, 1.8f);
        case 2: return Walk(View::ThreeQuarterBack, f, 4.0f, 1.8f);
        case 3: return Walk(View::ThreeQuarter, f, 4.0f, 1.8f);
        case 4: return Walk(View::Back, f, 0, 1.6f);
        case 5: {  // looking around, blinking
            // She turns her head to one side, blinks facing the viewer, then to the other side.
            Pose p;
            // The head turns in frames 1 and 4, and the eyes follow one frame later. A negative
            // entry uses the same three-quarter pose marked flipped, so the look and the sway are
            // set for the unflipped side and mirrored with the picture.
            static const int look[7] = {0, -1, -1, 0, 1, 1, 0};
            if (look[f] != 0) p.view = View::ThreeQuarter, p.flipped = look[f] < 0;
            p.look = f == 2 || f == 5 ? 1 : 0;
            p.eyes = f == 3 ? Eyes::Shut : Eyes::Open;
            p.mouth = f == 6 ? Mouth::Smile : Mouth::Small;
            p.tailSway = f == 2 || f == 5 ? 0.5f : 0.0f;
            return p;
        }
        case 6: {  // two long braking steps, then the held pose
            Pose p;
            p.view = View::Side;
            if (f < 2) {
                // Frame 0 puts foot 0 at 6 and foot 1 at -5, lifted; frame 1 swaps them, and the
                // hands swing against the feet.
                p.footX[f == 0 ? 0 : 1] = 6;
                p.footX[f == 0 ? 1 : 0] = -5;
                p.footLift[f == 0 ? 1 : 0] = 1;
                p.handX[0] = f == 0 ? -3 : 3;
                p.handX[1] = -p.handX[0];
                p.lean = -1;
                p.tailSway = 1;
                p.mouth = Mouth::Open;
            } else {
                p.footX[0] = 2;
                p.footX[1] = -1;
                p.lean = -1.5f;
                p.handX[0] = -3, p.handY[0] = -3;
                p.handX[1] = 3, p.handY[1] = -3;
                p.tailSway = 2.5f;
                p.eyes = Eyes::Wide;
                p.mouth = Mouth::Oh;
                p.prop = Prop::Surprise, p.propX = 29, p.propY = 1;
            }
            return p;
        }
        case 7: return Run(f);
        case 8: {  // she turns to the viewer and waves; 3 and 4 are her resting loop
            Pose p;
            switch (f) {
                case 0:
                    p.view = View::ThreeQuarter;
                    p.handX[0] = -1, p.handY[0] = -4;
                    p.mouth = Mouth::Smile;
                    break;
                case 1:
                    p.handX[1] = 4.5f, p.handY[1] = -12;
                    p.eyes = Eyes::Happy;
                    p.mouth = Mouth::Open;
                    p.headDx = -1;
                    break;
                case 2:
                    p.handX[1] = 6, p.handY[1] = -13;
                    p.eyes = Eyes::Happy;
                    p.mouth = Mouth::Open;
                    p.headDx = -1;
                    p.tailSway = 0.5f;
                    break;
                // Frames 3 and 4 differ only in the tail tips, so nothing else moves while they
                // loop.
                default:
                    p.handsBehind = true;
                    p.handX[0] = 0.8f, p.handX[1] = -0.8f, p.handY[0] = p.handY[1] = -1;
                    p.mouth = Mouth::Smile;
                    p.tipSway = f == 3 ? -0.5f : 0.5f;
                    break;
            }
            return p;
        }
        case 9: {  // humming, a little sway from side to side
            Pose p;
            static const int sway[7] = {0, -1, -1, 0, 1, 1, 0};
            p.headDx = sway[f];
            p.lean = sway[f];
            p.eyes = Eyes::Happy;
            p.mouth = f % 3 == 1 ? Mouth::Open : Mouth::Smile;
            p.handX[0] = 2, p.handX[1] = -2, p.handY[0] = p.handY[1] = -2;
            p.footLift[f < 3 ? 0 : 1] = (f == 1 || f == 4) ? 1 : 0;
            p.tailSway = -sway[f];
            p.prop = Prop::Note;
            // The note climbs from 4 to 1 over frames 0 to 3, then starts again at 4 on the other
            // side.
            p.propX = f < 4 ? 24 : 2;
            p.propY = 4 - (f % 4);
            return p;
        }
        case 10:
        case 11: {  // a half turn on her toes with a hop, arms out; the tails trail behind
            static const View views[5] = {View::Front, View::ThreeQuarter, View::Side, View::ThreeQuarterBack,
                                          View::Back};
            static const int hop[5] = {0, 1, 2, 1, 0};
            Pose p;
            p.view = views[f];
            p.hop = hop[f];
            p.handX[0] = -2, p.handY[0] = -3;
            p.handX[1] = 2, p.handY[1] = -3;
            p.flare = f == 0 || f == 4 ? 0.0f : 1.0f;
            // The only difference between the two rows: the tails swing to opposite sides.
            p.tailSway = row == 10 ? -1.5f : 1.5f;
            p.mouth = Mouth::Open;
            p.eyes = Eyes::Happy;
            return p;
        }
        default: return Walk(View::Front, f, 0, 1.6f);
    }
}

Canvas DrawFrame(int row, int frame) {
    RowLayout r = RowOf(row);
    Canvas c(r.width, kRowHeight);
    c.setBounds(1, 0, r.width - 2, kRowHeight - 1);
    Pose p = PoseOf(row, frame);
    DrawCharacter(c, p);
    // Mirroring comes after drawing, so it turns the finished picture, prop and outline included.
    if (p.flipped) c.flip();
    return c;
}

Canvas BuildSheet() {
    Canvas sheet(kSheetWidth, kSheetHeight);
    for (int row = 0; row < kRows; ++row) {
        RowLayout r = RowOf(row);
        for (int f = 0; f < r.frames; ++f) DrawFrame(row, f).copyTo(sheet, f * r.width, kRowTop + row * kRowHeight);
    }
    return sheet;
}

}  // namespace artgen
