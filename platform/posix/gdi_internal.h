// What the Linux GDI, USER and back-end files share about GDI objects and device contexts.
#pragma once
#include "win32/base.h"
#include "win32/gdi.h"
#include "gdi_damage.h"
#include "surface.h"

#include <memory>
#include <vector>

enum class GdiKind { Bitmap, Brush, Palette, Dc };

struct GdiObjectRec {
    explicit GdiObjectRec(GdiKind k) : kind(k) {}
    virtual ~GdiObjectRec() = default;
    GdiKind kind;
    bool stock = false;
};

struct BitmapRec : GdiObjectRec {
    BitmapRec() : GdiObjectRec(GdiKind::Bitmap) {}
    PixelStorage storage;  // rows in memory order (bottom-up for a bottom-up DIB)
    SurfaceView view;      // top row first, whatever the memory order
    bool dibSection = false;
    bool monochrome = false;  // the 1 x 1 bitmap a new memory DC holds
    HDC selectedInto = nullptr;
    SurfaceDamage damage;
};

struct BrushRec : GdiObjectRec {
    BrushRec() : GdiObjectRec(GdiKind::Brush) {}
    COLORREF colour = 0;
    bool hollow = false;
};

struct PaletteRec : GdiObjectRec {
    PaletteRec() : GdiObjectRec(GdiKind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

struct DcRec : GdiObjectRec {
    enum Type { Memory, Window, Screen };
    DcRec() : GdiObjectRec(GdiKind::Dc) {}
    Type type = Memory;
    HWND window = nullptr;
    HBITMAP bitmap = nullptr;
    HBRUSH brush = nullptr;
    HPALETTE palette = nullptr;
    RECT windowRect{};       // a window context: its window's client area on the screen
    bool paintClip = false;  // a BeginPaint context: drawing is limited to clipRect
    RECT clipRect{};         // in window client coordinates
};

BitmapRec* GdiBitmap(HGDIOBJ handle);
BrushRec* GdiBrush(HGDIOBJ handle);
PaletteRec* GdiPalette(HGDIOBJ handle);
DcRec* GdiDc(HDC handle);
HGDIOBJ GdiRegister(GdiObjectRec* object);

// A place to draw: a surface, where the context's (0, 0) lies on it, and the clip rectangle in
// surface coordinates (already limited to the surface).
struct DrawTarget {
    SurfaceView view;
    int originX = 0;
    int originY = 0;
    RECT clip{};
    bool screen = false;
    SurfaceDamage* damage = nullptr;  // the surface's record of what it equals
};

// `settle` false leaves a held copy held (StretchDIBits, which runs it where it draws).
bool GdiResolveTarget(HDC dc, DrawTarget* target, bool settle = true);

// A blit's lines: each source line it takes fetched, converted and stretched to the width it
// draws, once, and for each destination row the line it takes. A whole-number enlargement keeps
// its lines at the source's width (`factor` destination pixels to each), to be enlarged where
// they are drawn.
struct BlitLines {
    int width = 0;   // destination pixels per line
    int factor = 1;  // destination pixels to each pixel kept
    std::vector<uint32_t> lines;
    std::vector<int> lineOfRow;
    const uint32_t* Line(int row) const {
        return lines.data() + (size_t)lineOfRow[(size_t)row] * (size_t)(width / factor);
    }
};
// Blits keep the lines they made, and use them again while their source bytes stay the same; this
// gives them all up (for tests: the next blit makes its lines afresh).
void GdiForgetBlitLines();

// The part of a blit's lines inside its clip, `width` pixels wide: its row i is line y + i from
// column x on, enlarged when the lines are kept at the source's width.
struct BlitPart {
    std::shared_ptr<const BlitLines> lines;
    int x = 0, y = 0, width = 0;
    const uint32_t* Row(int i) const { return lines->factor == 1 ? lines->Line(y + i) + x : Enlarged(i); }

private:
    const uint32_t* Enlarged(int i) const;
    mutable std::vector<uint32_t> enlarged_;
    mutable int enlargedLine_ = -1;
};

// A mask pass (an enlarged frame ORed onto a memory bitmap) held back until the next GDI call, so
// that the image pass that follows it over the same pixels (an AND) runs together with it: one
// trip over the rows instead of two, and the same pixels. Every other GDI call runs it first.
struct HeldMask {
    bool held = false;
    DrawTarget target;
    RECT area{};     // the pixels it covers
    BlitPart part;   // its lines, from the left of `area`
};
// The mask pass held back, if any (`held`), left as it is.
HeldMask& GdiHeldMask();
// Runs a mask pass that was held back.
void GdiRunMask(HeldMask& mask);

// A copy from one bitmap to another (the tick's restore of what the sprites covered) held back
// until the next GDI call, so that each sprite's pass copies the part under it just before it
// draws there, while those rows are at hand. Every other GDI call runs what is left of it.
struct HeldCopy {
    DrawTarget target;
    SurfaceView source;
    int dx = 0, dy = 0;       // the source pixel of target pixel (x, y) is (x + dx, y + dy)
    std::vector<RECT> rects;  // what is still to be copied, none overlapping
    bool Held() const { return !rects.empty(); }
};
// Copies the part of the held copy inside `area` of `view`'s surface now, and leaves the rest held.
void GdiRunHeldCopyWithin(const SurfaceView& view, const RECT& area);
// Runs all of a held copy, if any.
void GdiRunHeldCopy();
// A write of `rect` (surface pixels) on the target that nobody can predict: recorded, and
// presented when the target is the screen.
void GdiWrote(const DrawTarget& target, const RECT& rect);
// The screen's pixels changed, or may have, without GDI: its record starts afresh.
void GdiForgetScreen();
