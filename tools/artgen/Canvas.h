// The artwork's drawing surface: palette indices ("inks") plus the layer each pixel came from.
// Shapes are filled at whole pixels; the layers let Finish() draw the dark outline around the
// silhouette and between overlapping parts, which is what keeps her readable at 32 x 40.
#pragma once

#include <cstdint>
#include <vector>

namespace artgen {

struct Rgb {
    std::uint8_t r, g, b;
};

// Ink 0 is "nothing here". The order is the sheet's colour table order (after its white).
enum Ink : std::uint8_t {
    Clear = 0,
    Line,
    Hair,
    HairShade,
    HairLight,
    Skin,
    SkinShade,
    Blush,
    EyeDark,
    Eye,
    EyeLight,
    Shine,
    Dress,
    DressShade,
    Collar,
    Ribbon,
    Star,
    Shoe,
    Sock,
    Lips,
    Drop,
    InkCount
};

const Rgb& InkColour(Ink ink);

class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return w; }
    int height() const { return h; }

    // Where shapes may land. Finish() treats everything outside as empty, so the outline
    // closes inside these bounds (the sheet's transparent guard columns stay clear).
    void setBounds(int left, int top, int right, int bottom);

    Ink at(int x, int y) const;
    std::uint8_t layerAt(int x, int y) const;
    bool opaque(int x, int y) const { return at(x, y) != Clear; }

    // Filled shapes on a layer (a higher layer lies in front of a lower one).
    void ellipse(int layer, Ink ink, float cx, float cy, float rx, float ry);
    void capsule(int layer, Ink ink, float x0, float y0, float x1, float y1, float r);
    // A band whose centre and half width change linearly from the top line to the bottom line.
    void trapezoid(int layer, Ink ink, float top, float bottom, float cxTop, float cxBottom,
                   float halfTop, float halfBottom);
    void put(int layer, Ink ink, int x, int y);

    // Details: recolour pixels that are already painted, keeping their layer.
    void paint(Ink ink, int x, int y);
    void paintIf(Ink ink, int x, int y, int layer);
    void paintOver(Ink ink, Ink over, int x, int y);
    // A small picture: each character names an ink ('.' leaves the pixel alone).
    void stamp(int x, int y, const char* const* rows, int count, bool mirrored = false);

    // The silhouette's edge pixels and the edges of a part that lies behind another become Line.
    void finish();

    // Mirrors the whole picture left to right.
    void flip();

    // Copies every painted pixel (inks only) to (dx, dy) of another canvas.
    void copyTo(Canvas& other, int dx, int dy) const;

private:
    bool inBounds(int x, int y) const;
    int w, h;
    int left = 0, top = 0, right, bottom;
    std::vector<std::uint8_t> ink;
    std::vector<std::uint8_t> layer;
};

}  // namespace artgen
