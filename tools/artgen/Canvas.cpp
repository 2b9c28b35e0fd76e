/*
 * Fills shapes into two arrays of equal size, one holding each pixel's ink and one the layer it
 * was drawn on. Shapes go through put(), which sets both; the paint calls and stamp() change the
 * ink alone. finish() then reads the layers to turn edge pixels into Line, so it belongs after the
 * shapes and before details that must keep their own colours. Drawing calls are cropped to the
 * bounds, while reads answer Clear or layer 0 beyond the canvas.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace artgen {

namespace {
// Her colours: cherry-pink hair, sky-blue dress, a red ribbon and a yellow star clip, all drawn
// with a dark plum line. None is pure white: on the image sheet pure white means "not her".
const Rgb kInks[InkCount] = {
    {255, 255, 255},  // Clear
    {60, 28, 56},     // Line
    {244, 132, 176},  // Hair
    {204, 84, 140},   // HairShade
    {255, 196, 220},  // HairLight
    {255, 226, 204},  // Skin
    {242, 182, 164},  // SkinShade
    {250, 146, 160},  // Blush
    {36, 44, 120},    // EyeDark
    {64, 120, 212},   // Eye
    {132, 206, 246},  // EyeLight
    {252, 252, 248},  // Shine
    {112, 178, 240},  // Dress
    {70, 122, 204},   // DressShade
    {250, 248, 240},  // Collar
    {228, 52, 82},    // Ribbon
    {255, 214, 72},   // Star
    {178, 86, 70},    // Shoe
    {246, 244, 250},  // Sock
    {200, 70, 96},    // Lips
    {150, 214, 250},  // Drop
};
}  // namespace

const Rgb& InkColour(Ink ink) { return kInks[ink < InkCount ? ink : Clear]; }

Canvas::Canvas(int width, int height)
    : w(width), h(height), right(width - 1), bottom(height - 1),
      ink(static_cast<size_t>(width * height), Clear), layer(static_cast<size_t>(width * height), 0) {}

void Canvas::setBounds(int l, int t, int r, int b) {
    // Both ends are inclusive. Clamping to the canvas lets the drawing calls index the arrays
    // after inBounds() alone; if left ends up beyond right, nothing can be drawn.
    left = std::max(0, l);
    top = std::max(0, t);
    right = std::min(w - 1, r);
    bottom = std::min(h - 1, b);
}

bool Canvas::inBounds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }

Ink Canvas::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return Clear;
    return static_cast<Ink>(ink[static_cast<size_t>(y * w + x)]);
}

std::uint8_t Canvas::layerAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return layer[static_cast<size_t>(y * w + x)];
}

// The last call wins whatever the layer numbers are, so callers must draw from back to front.
void Canvas::put(int l, Ink i, int x, int y) {
    if (!inBounds(x, y)) return;
    ink[static_cast<size_t>(y * w + x)] = i;
    layer[static_cast<size_t>(y * w + x)] = static_cast<std::uint8_t>(l);
}

void Canvas::paint(Ink i, int x, int y) {
    if (inBounds(x, y) && opaque(x, y)) ink[static_cast<size_t>(y * w + x)] = i;
}

void Canvas::paintOver(Ink i, Ink over, int x, int y) {
    if (inBounds(x, y) && at(x, y) == over) ink[static_cast<size_t>(y * w + x)] = i;
}

void Canvas::paintIf(Ink i, int x, int y, int l) {
    if (inBounds(x, y) && opaque(x, y) && layerAt(x, y) == l) ink[static_cast<size_t>(y * w + x)] = i;
}

// Pixel (x, y) is the unit square whose centre is (x + 0.5, y + 0.5).
void Canvas::ellipse(int l, Ink i, float cx, float cy, float rx, float ry) {
    for (int y = static_cast<int>(std::floor(cy - ry)) - 1; y <= cy + ry + 1; ++y)
        for (int x = static_cast<int>(std::floor(cx - rx)) - 1; x <= cx + rx + 1; ++x) {
            // Tested at pixel centres: with cx 16 and rx 2, a row centred on cy fills columns 14
            // to 17, since the centre of column 13 is already 2.5 away.
            float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.0f) put(l, i, x, y);
        }
}

void Canvas::capsule(int l, Ink i, float x0, float y0, float x1, float y1, float r) {
    float vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
    for (int y = static_cast<int>(std::floor(std::min(y0, y1) - r)) - 1; y <= std::max(y0, y1) + r + 1; ++y)
        for (int x = static_cast<int>(std::floor(std::min(x0, x1) - r)) - 1; x <= std::max(x0, x1) + r + 1; ++x) {
            float px = x + 0.5f - x0, py = y + 0.5f - y0;
            // t is the nearest point along the segment, 0 at the start and 1 at the end; clamping
            // it gives the round ends. A segment of no length becomes a disc instead of dividing
            // by zero.
            float t = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0f, 1.0f) : 0.0f;
            float dx = px - t * vx, dy = py - t * vy;
            if (dx * dx + dy * dy <= r * r) put(l, i, x, y);
        }
}

void Canvas::trapezoid(int l, Ink i, float t, float b, float cxT, float cxB, float hT, float hB) {
    for (int y = static_cast<int>(std::floor(t)); y < b; ++y) {
        // From 20.5 to 33.5, row 20 has its centre at f 0 and row 33 at f 1, so the two given
        // widths fall on the first and last rows.
        float f = b > t ? (y + 0.5f - t) / (b - t) : 0.0f;
        float cx = cxT + (cxB - cxT) * f, hw = hT + (hB - hT) * f;
        for (int x = static_cast<int>(std::floor(cx - hw)) - 1; x <= cx + hw + 1; ++x)
            if (std::fabs(x + 0.5f - cx) <= hw) put(l, i, x, y);
    }
}

namespace {
Ink InkOf(char c) {
    switch (c) {
        case 'K': return Line;
        case 'H': return Hair;
        case 'h': return HairShade;
        case 'l': return HairLight;
        case 'S': return Skin;
        case 's': return SkinShade;
        case 'B': return Blush;
        case 'D': return EyeDark;
        case 'E': return Eye;
        case 'L': return EyeLight;
        case 'W': return Shine;
        case 'C': return Dress;
        case 'c': return DressShade;
        case 'O': return Collar;
        case 'R': return Ribbon;
        case 'Y': return Star;
        case 'F': return Shoe;
        case 'X': return Sock;
        case 'M': return Lips;
        case 'A': return Drop;
        // An unknown letter is skipped by stamp() just like '.'.
        default: return Clear;
    }
}
}  // namespace

void Canvas::stamp(int x, int y, const char* const* rows, int count, bool mirrored) {
    for (int r = 0; r < count; ++r) {
        int n = static_cast<int>(std::strlen(rows[r]));
        for (int k = 0; k < n; ++k) {
            Ink i = InkOf(rows[r][k]);
            if (i == Clear) continue;
            // A row of 3 at x 10 puts its first letter in column 12 when mirrored; the columns
            // covered stay 10 to 12.
            int px = mirrored ? x + n - 1 - k : x + k;
            if (inBounds(px, y + r)) ink[static_cast<size_t>((y + r) * w + px)] = i;
        }
    }
}

// The line replaces a part's own outer pixels, so the silhouette does not grow. Where parts touch,
// the pixel on the lower layer turns dark and the front part stays whole. Pixels on layer 0, such
// as a stamp on empty ground, get only the silhouette's edge. Diagonal neighbours do not count.
void Canvas::finish() {
    std::vector<std::uint8_t> out = ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!opaque(x, y)) continue;
            std::uint8_t own = layerAt(x, y);
            bool edge = false;
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4 && !edge; ++k) {
                int ax = nx[k], ay = ny[k];
                if (!inBounds(ax, ay) || !opaque(ax, ay)) edge = true;
                else if (layerAt(ax, ay) > own && own != 0) edge = true;
            }
            if (edge) out[static_cast<size_t>(y * w + x)] = Line;
        }
    ink.swap(out);
}

// An odd width leaves the middle column in place. The bounds are not mirrored.
void Canvas::flip() {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) {
            size_t a = static_cast<size_t>(y * w + x), b = static_cast<size_t>(y * w + w - 1 - x);
            std::swap(ink[a], ink[b]);
            std::swap(layer[a], layer[b]);
        }
}

// The layer number travels with the ink, and put() crops to the other canvas's bounds. Clear
// pixels are skipped, so what is already there stays.
void Canvas::copyTo(Canvas& other, int dx, int dy) const {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (opaque(x, y)) other.put(layerAt(x, y), at(x, y), x + dx, y + dy);
}

}  // namespace artgen
