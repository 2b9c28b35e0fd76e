/*
 * Paints one pose of the figure onto a canvas. Fixed proportions and the pose's offsets give the
 * anchor points (ground, hem, shoulders, head centre), and the parts are then filled from back to
 * front on numbered layers. Shading comes next, while hair, skin and dress still have their plain
 * inks. finish() draws the outline from the layers, and only then are eyes, mouth, bows, collar
 * and props set in pixel by pixel. The bust for the icon follows the same order without legs, arms
 * and props.
 */
#include "Character.h"

#include <cmath>

namespace artgen {

namespace {

// Layers, back to front. Neighbouring parts on different layers get a line between them.
enum Layer : int {
    // Starts at 1 because finish() draws no line between parts for pixels on layer 0. The number
    // decides which side of a border goes dark, not what covers what: that is the drawing order,
    // so the two must agree.
    FarTail = 1,
    FarArm,
    FarLeg,
    NearLeg,
    BackTail,
    Body,
    NearArm,
    Head,
    FrontTail,
    TopArm,
};

// Rounds down below zero as well, where a bare cast would turn -0.5 into 0 and shift the pixel.
int Floor(float v) { return static_cast<int>(std::floor(v)); }

// The fringe: how far below the head's centre each strand reaches, left to right over the face.
const float kFringe[16] = {3.0f, 1.0f, 0.0f, 1.0f, 2.0f, 0.0f, -1.0f, 1.0f,
                           1.0f, -1.0f, 0.0f, 2.0f, 1.0f, 0.0f, 1.0f, 3.0f};

struct HeadLayout {
    float faceDx, faceRx;  // the face's centre (from the head's centre) and half width
    bool face;
};

// faceDx is never negative, so she turns towards the right in the views that are not straight on;
// a left-facing figure needs the picture mirrored.
HeadLayout LayoutOf(View v) {
    switch (v) {
        case View::Front: return {0.0f, 8.4f, true};
        case View::ThreeQuarter: return {2.4f, 8.0f, true};
        case View::Side: return {4.2f, 7.0f, true};
        case View::ThreeQuarterBack: return {8.0f, 3.2f, true};
        case View::Back: return {0, 0, false};
    }
    return {0, 0, false};
}

void DrawTail(Canvas& c, int layer, float ax, float ay, int side, float sway, float tip = 0) {
    float tx = ax + side * 2.0f + sway;
    // The root stays put while the rest swings: with sway 2 the long middle part moves 2 pixels
    // and the end 3, plus tip.
    c.ellipse(layer, Hair, ax + side * 0.6f, ay + 0.5f, 2.6f, 2.8f);
    c.ellipse(layer, Hair, tx, ay + 7.0f, 3.3f, 6.6f);
    c.ellipse(layer, Hair, tx - side * 0.8f + sway * 0.5f + tip, ay + 12.6f, 2.4f, 2.0f);
    for (int y = Floor(ay + 3); y < ay + 12; ++y) c.paintIf(HairShade, Floor(tx - side * 1.2f), y, layer);
    for (int y = Floor(ay + 3); y < ay + 7; ++y) c.paintIf(HairLight, Floor(tx + side * 1.0f), y, layer);
}

void DrawHeadShape(Canvas& c, View v, float hx, float hy) {
    HeadLayout L = LayoutOf(v);
    const float rx = 10.6f, ry = 9.6f, cy = hy - 0.5f;
    c.ellipse(Head, Hair, hx, cy, rx, ry);
    if (!L.face) return;
    // Not held inside the hair ellipse, so her profile can stand out beyond it.
    if (v == View::Side) c.ellipse(Head, Skin, hx + 7.0f, hy + 5.0f, 3.2f, 3.6f);  // cheek and chin
    const float fx = hx + L.faceDx, fy = hy + 2.8f, fry = v == View::ThreeQuarterBack ? 6.0f : 7.1f;
    for (int y = Floor(fy - fry); y <= fy + fry; ++y)
        for (int x = Floor(fx - L.faceRx); x <= fx + L.faceRx; ++x) {
            float dx = (x + 0.5f - fx) / L.faceRx, dy = (y + 0.5f - fy) / fry;
            float hx2 = (x + 0.5f - hx) / rx, hy2 = (y + 0.5f - cy) / ry;
            // The face ellipse reaches 9.9 below hy in most views and the hair only 9.1, so the
            // second test is needed to keep the chin inside the head.
            if (dx * dx + dy * dy > 1 || hx2 * hx2 + hy2 * hy2 > 1) continue;
            if (v == View::Side && x + 0.5f < hx) continue;  // the back of her head stays hair
            // Sixteen strands start 8 pixels left of the face's centre; columns beyond them hang 3
            // low. With fx 16 and hy 12.5, column 8 turns to skin from row 15 and column 14 from
            // row 11.
            int strand = x - Floor(fx - 8.0f);
            float fringe = hy + (strand >= 0 && strand < 16 ? kFringe[strand] : 3.0f);
            if (v == View::ThreeQuarterBack) fringe = hy + 0.5f;
            if (y + 0.5f < fringe) continue;
            c.put(Head, Skin, x, y);
        }
}

// Shading that needs the whole head in place, before the outline.
void ShadeHead(Canvas& c, View v, float hx, float hy) {
    const float rx = 10.6f, ry = 9.6f, cy = hy - 0.5f;
    for (int y = Floor(cy - ry); y <= cy + ry; ++y)
        for (int x = Floor(hx - rx); x <= hx + rx; ++x) {
            if (c.layerAt(x, y) != Head) continue;
            Ink i = c.at(x, y);
            float dx = (x + 0.5f - hx) / rx, dy = (y + 0.5f - cy) / ry;
            float rho = std::sqrt(dx * dx + dy * dy);
            if (i == Hair && y < cy - 3 && rho > 0.55f && rho < 0.74f && dx < 0.3f) c.paint(HairLight, x, y);
            // One pixel of shadow under the fringe: the next skin pixel down has skin above it,
            // not hair.
            if (i == Skin && c.at(x, y - 1) == Hair && c.layerAt(x, y - 1) == Head) c.paint(SkinShade, x, y);
            bool backOfHead = v == View::Back || v == View::ThreeQuarterBack || (v == View::Side && x + 0.5f < hx);
            if (i == Hair && backOfHead && y > cy + 3 && rho > 0.6f) c.paint(HairShade, x, y);
        }
}

// Five rows for each eye, because DrawEye stamps exactly five. The narrow ones are two columns
// wide instead of three and serve the far eye in the three-quarter view and the single eye in
// profile.
const char* const kEyeOpen[5] = {"KKK", "WDD", "DDE", "EEE", "ELE"};
const char* const kEyeOpenNarrow[5] = {"KK", "WD", "DE", "EE", "LE"};
const char* const kEyeWide[5] = {"KKK", "WDE", "DWE", "EEE", "ELE"};
const char* const kEyeHappy[5] = {"...", ".K.", "K.K", "...", "..."};
const char* const kEyeHappyNarrow[5] = {"..", "K.", ".K", "..", ".."};
const char* const kEyeShut[5] = {"...", "...", "...", "KKK", "..."};
const char* const kEyeShutNarrow[5] = {"..", "..", "..", "KK", ".."};

void paintFace(Canvas& c, Ink i, int x, int y);

// outer: which side her eye's outer corner is on (-1 left, +1 right, 0 none); the lash line
// flicks out one pixel there.
void DrawEye(Canvas& c, int x, int y, bool narrow, Eyes e, bool mirrored, int outer = 0) {
    const char* const* t = nullptr;
    switch (e) {
        case Eyes::Open: t = narrow ? kEyeOpenNarrow : kEyeOpen; break;
        case Eyes::Wide: t = narrow ? kEyeOpenNarrow : kEyeWide; break;
        case Eyes::Happy: t = narrow ? kEyeHappyNarrow : kEyeHappy; break;
        case Eyes::Shut: t = narrow ? kEyeShutNarrow : kEyeShut; break;
    }
    // Only the happy eye is mirrored, which matters for its lopsided narrow form; open eyes keep
    // their W glint on the left on both sides.
    c.stamp(x, y, t, 5, mirrored && e == Eyes::Happy);
    if (outer != 0 && (e == Eyes::Open || e == Eyes::Wide)) paintFace(c, Line, outer < 0 ? x - 1 : x + (narrow ? 2 : 3), y + 1);
}

void paintFace(Canvas& c, Ink i, int x, int y) {
    // Lashes and mouth land on skin only, so hair or an outline that crosses the face is left
    // whole.
    if (c.at(x, y) == Skin || c.at(x, y) == SkinShade) c.paint(i, x, y);
}

void DrawMouth(Canvas& c, int x, int y, Mouth m, bool narrow) {
    switch (m) {
        case Mouth::Small:
            paintFace(c, Line, x, y);
            if (!narrow) paintFace(c, Line, x + 1, y);
            break;
        case Mouth::Smile:
            // With x 15 the smile's corners are at 14 and 17 and its floor at 15 and 16, centred
            // on 16; narrow keeps the left half.
            paintFace(c, Line, x - 1, y);
            paintFace(c, Line, x, y + 1);
            if (!narrow) paintFace(c, Line, x + 1, y + 1), paintFace(c, Line, x + 2, y);
            break;
        case Mouth::Open:
            paintFace(c, Line, x, y);
            paintFace(c, Lips, x, y + 1);
            if (!narrow) paintFace(c, Line, x + 1, y), paintFace(c, Lips, x + 1, y + 1);
            break;
        case Mouth::Oh:
            paintFace(c, Lips, x, y);
            paintFace(c, Lips, x, y + 1);
            break;
    }
}

// Where the twin tails hang from the head in each view (from the head's centre), and where
// their bows sit (first column of the 5-pixel bow). The side view shows only the near tail.
struct TailAnchors {
    float left, right;
    int leftBow, rightBow;
    bool both;
};
// DrawCharacter looks a row up by the number of the View, so the rows must stay in the order of
// that enum.
const TailAnchors kTails[5] = {
    {-9.4f, 9.4f, -12, 7, true},  // Front
    {-9.2f, 8.4f, -12, 6, true},  // ThreeQuarter
    {-7.6f, 0, -10, 0, false},    // Side
    {-8.8f, 6.6f, -11, 4, true},  // ThreeQuarterBack
    {-9.0f, 9.0f, -11, 7, true},  // Back
};

const char* const kBow[4] = {"K...K", "KRKRK", "KRRRK", "K...K"};
const char* const kStar[3] = {".Y.", "YYY", ".Y."};

void DrawFace(Canvas& c, const Pose& p, float hx, float hy) {
    // Whole pixels, so that stamps keep their shape. With hy 12.5 the eyes fill rows 14 to 18, the
    // blush is on row 19 and the mouth starts on row 20.
    int ey = Floor(hy) + 2, mx = Floor(hx), my = Floor(hy) + 8;
    int look = p.look;
    switch (p.view) {
        case View::Front:
            DrawEye(c, mx - 6 + look, ey, false, p.eyes, false, -1);
            DrawEye(c, mx + 3 + look, ey, false, p.eyes, true, 1);
            c.paintOver(Blush, Skin, mx - 7, ey + 5), c.paintOver(Blush, Skin, mx - 6, ey + 5);
            c.paintOver(Blush, Skin, mx + 5, ey + 5), c.paintOver(Blush, Skin, mx + 6, ey + 5);
            DrawMouth(c, mx - 1 + look, my, p.mouth, false);
            c.stamp(mx - 7, Floor(hy) - 6, kStar, 3);
            break;
        case View::ThreeQuarter:
            DrawEye(c, mx - 3 + look, ey, false, p.eyes, false, -1);
            DrawEye(c, mx + 4 + look, ey, true, p.eyes, true, 1);
            c.paintOver(Blush, Skin, mx - 5, ey + 5), c.paintOver(Blush, Skin, mx - 4, ey + 5), c.paintOver(Blush, Skin, mx + 6, ey + 5);
            DrawMouth(c, mx + 1 + look, my, p.mouth, false);
            if (!p.flipped) c.stamp(mx - 6, Floor(hy) - 6, kStar, 3);
            break;
        case View::Side:
            DrawEye(c, mx + 4 + look, ey, true, p.eyes, true, -1);
            c.paintOver(Blush, Skin, mx + 3, ey + 5), c.paintOver(Blush, Skin, mx + 4, ey + 5);
            // A smile in profile becomes the Small mouth, a single pixel, and here the mouth
            // ignores look.
            DrawMouth(c, mx + 8, my, p.mouth == Mouth::Smile ? Mouth::Small : p.mouth, true);
            c.stamp(mx - 3, Floor(hy) - 7, kStar, 3);
            break;
        case View::ThreeQuarterBack:
        case View::Back:
            break;
    }
}

}  // namespace

void DrawCharacter(Canvas& c, const Pose& p) {
    const bool side = p.view == View::Side;
    const bool front = p.view == View::Front || p.view == View::ThreeQuarter;
    const bool back = p.view == View::Back || p.view == View::ThreeQuarterBack;
    // hop lifts everything, feet included. bob moves the body and head but not the ground, so the
    // legs stretch or shorten; lean shifts the shoulders while the hem stays centred on p.x.
    const float ground = 40.0f - p.hop;
    const float top = 20.5f + p.bob - p.hop, hem = 33.5f + p.bob - p.hop;
    const float cx = p.x, cxTop = p.x + p.lean;
    const float hx = cxTop + p.headDx, hy = 12.5f + p.bob + p.headDy - p.hop;
    const float forward = side || p.view == View::ThreeQuarter || p.view == View::ThreeQuarterBack ? 1.0f : 0.0f;

    // Legs.
    for (int k = 1; k >= 0; --k) {
        float hipX = side ? cx + (k == 0 ? 0.6f : -0.6f) : cx + (k == 0 ? -2.8f : 2.8f);
        if (p.view == View::ThreeQuarter || p.view == View::ThreeQuarterBack) hipX = cx + (k == 0 ? -2.2f : 2.2f);
        // With no hop or foot lift fy is 38.2 and the shoe's lowest row is 39, just above the
        // ground line at 40.
        float fx = hipX + p.footX[k], fy = ground - 1.8f - p.footLift[k];
        int layer = k == 1 ? FarLeg : NearLeg;
        const float r = p.view == View::Front || p.view == View::Back ? 1.9f : side ? 1.6f : 1.7f;
        c.capsule(layer, Skin, hipX, hem - 2.0f, fx, fy - 1.0f, r);
        c.capsule(layer, Sock, fx, fy - 1.8f, fx, fy - 1.0f, r);
        c.ellipse(layer, Shoe, fx + forward * 0.8f, fy + 0.4f, side ? 2.5f : 2.2f, 1.8f);
    }

    // Arms: shoulder to hand, a puffed sleeve and a small hand.
    auto arm = [&](int k, int layer) {
        float sx, hxr;
        if (side) sx = cxTop + (k == 0 ? 0.4f : -0.4f), hxr = sx;
        else sx = cxTop + (k == 0 ? -3.4f : 3.4f), hxr = sx + (k == 0 ? -2.0f : 2.0f);
        float sy = top + 2.2f;
        float ex = hxr + p.handX[k], ey = sy + 5.4f + p.handY[k];
        float mx = sx + (ex - sx) * 0.45f, my = sy + (ey - sy) * 0.45f;
        c.capsule(layer, Skin, mx, my, ex, ey, 1.2f);
        c.ellipse(layer, Skin, ex, ey, 1.6f, 1.6f);
        c.capsule(layer, Dress, sx, sy, mx, my, 1.6f);
    };

    // Tails hang from the sides of her head, a little above its centre.
    const float tailY = hy - 4.0f;
    const TailAnchors& anchors = kTails[static_cast<int>(p.view)];
    auto tails = [&](int layer) {
        DrawTail(c, layer, hx + anchors.left, tailY, -1, p.tailSway, p.tipSway);
        if (anchors.both) DrawTail(c, layer, hx + anchors.right, tailY, 1, p.tailSway, p.tipSway);
    };

    // Seen from the front or side the tails hang behind the body; from the back they are drawn
    // after the head instead.
    if (front || side) tails(BackTail);
    if (side || p.handsBehind) arm(1, FarArm);
    if (p.handsBehind) arm(0, FarArm);
    c.trapezoid(Body, Dress, top, hem, cxTop, cx, side ? 3.2f : 3.8f, (side ? 6.0f : 7.0f) + p.flare);
    // A raised arm (waving) goes in front of her head and tails.
    auto raised = [&](int k) { return p.handY[k] < -6; };
    // At rest a hand is 5.4 below the shoulder, so handY under -6 puts it more than 0.6 above.
    if (!side && !p.handsBehind && !raised(1)) arm(1, NearArm);
    if (!p.handsBehind && !raised(0)) arm(0, NearArm);
    DrawHeadShape(c, p.view, hx, hy);
    if (back) tails(FrontTail);
    // The far arm in side view was already drawn behind the body, so it is left out here even when
    // raised.
    for (int k = 0; k < 2; ++k)
        if (!p.handsBehind && raised(k) && (k == 0 || !side)) arm(k, TopArm);
    ShadeHead(c, p.view, hx, hy);

    // Skirt pleats along the hem, a shade line where the skirt meets the legs.
    for (int x = Floor(cx - 9); x <= cx + 9; ++x) {
        // With the hem at 33.5 the pleats go on row 31 and the shade line on row 32, leaving row
        // 33, the last of the skirt. The pleats take every second column, moved by one in side
        // view.
        int y = Floor(hem) - 2;
        if (c.layerAt(x, y) == Body && c.at(x, y) == Dress && ((x + (side ? 1 : 0)) % 2 == 0))
            c.paint(DressShade, x, y);
        if (c.layerAt(x, y + 1) == Body) c.paint(DressShade, x, y + 1);
    }

    // Must follow the body shapes and their shading: it recolours edge pixels, and the stamps that
    // come later bring their own dark lines.
    c.finish();

    // Details on top of the outline.
    DrawFace(c, p, hx, hy);
    int ty = Floor(tailY) - 2;
    c.stamp(Floor(hx) + anchors.leftBow, ty, kBow, 4);
    if (anchors.both) c.stamp(Floor(hx) + anchors.rightBow, ty, kBow, 4);
    // Collar and the bow at her chest (at her back: a big waist bow).
    // The collar is the first line of dress under her chin, whatever covers the body above it.
    int by = Floor(top) + 1, bx = Floor(cxTop);
    const int ribbonX = p.view == View::Front ? bx - 1 : p.view == View::ThreeQuarter ? bx + 1 : bx + 2;
    for (int x = bx - 3; x <= bx + 3; ++x) {
        int y = by;
        while (y < by + 4 && c.at(x, y) != Dress) ++y;
        // Skips a column with no dress in the five rows from by down, and one where the dress
        // found first belongs to a sleeve.
        if (c.at(x, y) != Dress || c.layerAt(x, y) != Body) continue;
        c.paint(Collar, x, y);
        bool bow = (x == ribbonX || (x == ribbonX + 1 && !side)) && !back;
        if (bow) c.paintOver(Ribbon, Dress, x, y + 1);
    }
    if (back) {
        static const char* const kWaistBow[3] = {"KRKRK", "RRKRR", "KR.RK"};
        c.stamp(bx - 2 + (p.view == View::ThreeQuarterBack ? -1 : 0), Floor(top) + 6, kWaistBow, 3);
    }

    static const char* const kNote[8] = {"..KK..", ".KYYK.", ".KYKYK", ".KYKK.",
                                         "KKYK..", "KYYK..", "KYYK..", ".KK..."};
    static const char* const kDrop[4] = {".K.", "KAK", "KAK", ".K."};
    static const char* const kSparkle[3] = {".K.", "KYK", ".K."};
    static const char* const kSurprise[7] = {".KK.", "KYYK", "KYYK", "KYYK", ".KK.", "KYYK", ".KK."};
    // Props come last and cover whatever is there. Their position is in canvas pixels, so hop, bob
    // and lean do not move them.
    switch (p.prop) {
        case Prop::None: break;
        case Prop::Note: c.stamp(p.propX, p.propY, kNote, 8); break;
        case Prop::Drop: c.stamp(p.propX, p.propY, kDrop, 4); break;
        case Prop::Sparkle: c.stamp(p.propX, p.propY, kSparkle, 3); break;
        case Prop::Surprise: c.stamp(p.propX, p.propY, kSurprise, 7); break;
    }
}

void DrawBust(Canvas& c, float hx, float hy, Eyes eyes, Mouth mouth) {
    // DrawFace takes its view from the Pose's default, which has to agree with the View::Front
    // given to the head.
    Pose p;
    p.eyes = eyes;
    p.mouth = mouth;
    // The offsets 9.4, -12 and 7 used here and for the bows repeat the Front row of kTails; change
    // them together.
    DrawTail(c, BackTail, hx - 9.4f, hy - 4.0f, -1, 0);
    DrawTail(c, BackTail, hx + 9.4f, hy - 4.0f, 1, 0);
    // Runs to the canvas's last row, which finish() darkens because beyond the canvas counts as
    // empty.
    c.trapezoid(Body, Dress, hy + 9.0f, static_cast<float>(c.height()), hx, hx, 4.0f, 7.5f);
    DrawHeadShape(c, View::Front, hx, hy);
    ShadeHead(c, View::Front, hx, hy);
    c.finish();
    DrawFace(c, p, hx, hy);
    int ty = static_cast<int>(std::floor(hy - 4.0f)) - 2;
    c.stamp(static_cast<int>(hx) - 12, ty, kBow, 4);
    c.stamp(static_cast<int>(hx) + 7, ty, kBow, 4);
    int by = static_cast<int>(std::floor(hy + 9.0f)) + 1, bx = static_cast<int>(std::floor(hx));
    // Replaces dress only, so the dark line finish() left under the chin is kept.
    for (int x = bx - 3; x <= bx + 3; ++x) c.paintOver(Collar, Dress, x, by);
    c.paintOver(Ribbon, Dress, bx - 1, by + 1), c.paintOver(Ribbon, Dress, bx, by + 1);
}

}  // namespace artgen
