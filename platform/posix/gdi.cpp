// GDI on Linux: the object table, device contexts, bitmaps, brushes, and the plain blits.
// Every surface is 32 bits per pixel, as on a true-colour display.
#include "backend.h"
#include "gdi_internal.h"
#include "gdi_rows.h"
#include "gdi_window_dc.h"
#include "state.h"
#include "win32/kernel.h"
#include "win32/user.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

// Everything GDI keeps between calls, reached through G(), which also runs held work and makes the
// stock objects on first use.
struct GdiState {
    // Owns the records. The key is the record's own address, which is also the handle given out,
    // so a handle is looked up here before anything is read through it.
    std::unordered_map<void*, std::unique_ptr<GdiObjectRec>> objects;
    HBRUSH whiteBrush = nullptr, blackBrush = nullptr, nullBrush = nullptr;
    HPALETTE defaultPalette = nullptr;
    // The screen's record, and what changed on it since the last present.
    SurfaceDamage screenDamage;
    // Grows with each write to the screen; GdiFlush hands it to the back end and empties it.
    Region unpresented;
    // One copy at most is held. BitBlt settles through GdiResolveTarget before it stores a new
    // one, so nothing still held is overwritten.
    HeldCopy heldCopy;
    HeldMask heldMask;
    bool stockMade = false;
};

namespace {

// Rectangles are in target pixels; adding dx and dy gives the source pixel. With dx = 5, target
// column 10 is read from source column 15.
void CopyRect(const HeldCopy& c, const RECT& r) {
    for (int y = r.top; y < r.bottom; ++y)
        CopyPixels(c.target.view.Row(y) + r.left, c.source.Row(y + c.dy) + r.left + c.dx, r.right - r.left);
}

// Runs the held copy: all of it, or only its part inside `area`, keeping the rest held.
void RunCopy(HeldCopy& c, const RECT* area) {
    if (!area) {
        for (const RECT& r : c.rects) CopyRect(c, r);
        c.rects.clear();
        return;
    }
    std::vector<RECT> left;
    left.reserve(c.rects.size());
    for (const RECT& r : c.rects) {
        // The part of r to copy now. With r = {0,0,100,100} and area = {20,30,60,50} that is
        // {20,30,60,50}, and four pieces stay held: {0,0,100,30}, {0,50,100,100}, {0,30,20,50} and
        // {60,30,100,50}. They do not overlap, so no pixel is copied twice.
        const RECT i = {std::max(r.left, area->left), std::max(r.top, area->top), std::min(r.right, area->right),
                        std::min(r.bottom, area->bottom)};
        if (i.left >= i.right || i.top >= i.bottom) {
            left.push_back(r);
            continue;
        }
        CopyRect(c, i);
        // What lies outside `area` stays held: the bands above and below it, and beside it.
        if (r.top < i.top) left.push_back(RECT{r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom) left.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left) left.push_back(RECT{r.left, i.top, i.left, i.bottom});
        if (i.right < r.right) left.push_back(RECT{i.right, i.top, r.right, i.bottom});
    }
    c.rects.swap(left);
}

// GDI's state; a held copy and a held mask pass run first, unless `settle` is false (calls that
// touch no pixels, and the passes that may join them).
GdiState& G(bool settle = true) {
    GdiState* state = &Platform().gdi.Get();
    if (settle && (state->heldCopy.Held() || state->heldMask.held)) {
        // The copy came first: the mask pass draws over what it copied.
        RunCopy(state->heldCopy, nullptr);
        if (state->heldMask.held) {
            // Cleared before the pass runs, so that a settling G() call made on the way does not
            // start it a second time.
            state->heldMask.held = false;
            GdiRunMask(state->heldMask);
        }
    }
    if (!state->stockMade) {
        // Set before the objects are made: GdiRegister calls G() again, which would otherwise come
        // back here without end.
        state->stockMade = true;
        auto stockBrush = [](COLORREF c, bool hollow) {
            auto* b = new BrushRec;
            b->colour = c;
            b->hollow = hollow;
            b->stock = true;
            return (HBRUSH)GdiRegister(b);
        };
        state->whiteBrush = stockBrush(RGB(255, 255, 255), false);
        state->blackBrush = stockBrush(RGB(0, 0, 0), false);
        state->nullBrush = stockBrush(0, true);
        // The platform's default palette: the twenty static colours.
        static const BYTE colours[20][3] = {
            {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        auto* p = new PaletteRec;
        p->stock = true;
        for (auto& c : colours) p->entries.push_back({c[0], c[1], c[2], 0});
        state->defaultPalette = (HPALETTE)GdiRegister(p);
    }
    return *state;
}

// Finds the record behind a handle, or null when the handle is null, unknown or of another kind.
// Callers such as SelectObject and GetObjectA rely on this to try one kind after another. With
// `settle` left true, a lookup of a non-null handle also runs whatever is held, so the pixels
// behind the record are current.
template <class T>
T* Lookup(HGDIOBJ handle, GdiKind kind, bool settle = true) {
    if (!handle) return nullptr;
    auto& objects = G(settle).objects;
    auto it = objects.find(handle);
    if (it == objects.end() || it->second->kind != kind) return nullptr;
    return static_cast<T*>(it->second.get());
}

// COLORREF has red in the low byte, surfaces have blue there. RGB(255, 128, 0) is 0x0080FF and
// becomes 0xFF8000; the top byte is dropped. ColourOf is the same swap the other way.
inline uint32_t PixelOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ColourOf(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// Makes a zeroed bitmap with its top row first. Callers check the size beforehand. The view points
// into the storage, which therefore must not be resized afterwards. Monochrome is only a mark: the
// pixels still take 32 bits each.
HBITMAP MakeBitmap(int width, int height, bool monochrome) {
    auto* b = new BitmapRec;
    b->monochrome = monochrome;
    b->storage.assign((size_t)width * (size_t)height, monochrome ? 0 : 0);
    b->view.width = width;
    b->view.height = height;
    b->view.stride = width;
    b->view.pixels = b->storage.empty() ? nullptr : b->storage.data();
    return (HBITMAP)GdiRegister(b);
}

HDC MakeDc(DcRec::Type type, HWND window) {
    auto* dc = new DcRec;
    dc->type = type;
    dc->window = window;
    dc->brush = G().whiteBrush;
    dc->palette = G().defaultPalette;
    HDC handle = (HDC)GdiRegister(dc);
    // A memory context starts with a 1x1 monochrome bitmap, as on the platform. It is made after
    // the context is registered because selectedInto needs the context's handle.
    if (type == DcRec::Memory) {
        HBITMAP mono = MakeBitmap(1, 1, true);
        GdiBitmap(mono)->selectedInto = handle;
        dc->bitmap = mono;
    }
    return handle;
}

// Rectangles that do not meet come out with left past right or top past bottom, so callers test
// the result with EmptyRect.
void Intersect(RECT* r, const RECT& with) {
    r->left = std::max(r->left, with.left);
    r->top = std::max(r->top, with.top);
    r->right = std::min(r->right, with.right);
    r->bottom = std::min(r->bottom, with.bottom);
}

bool EmptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

void NotePresentable(const DrawTarget& t, const Region& parts) {
    // Bitmaps are not shown by themselves; only screen pixels have to reach the back end.
    if (!t.screen) return;
    G().unpresented.Add(parts);
}

// The destination rectangle (x, y, w, h) of a context clipped to its target, in surface pixels.
bool ClipDestination(const DrawTarget& t, int x, int y, int w, int h, RECT* out) {
    // `out` is not written in this case, so callers may use it only after true.
    if (w <= 0 || h <= 0) return false;
    // With the origin at (100, 50) and the clip {100,50,300,250}, a 50x30 rectangle at (-10, 20)
    // is {90,70,140,100} here and {100,70,140,100} once clipped.
    RECT r = {t.originX + x, t.originY + y, t.originX + x + w, t.originY + y + h};
    Intersect(&r, t.clip);
    *out = r;
    return !EmptyRect(r);
}

inline uint32_t ApplyRop(DWORD rop, uint32_t dst, uint32_t src) {
    switch (rop) {
    case SRCCOPY:
        return src;
    case SRCPAINT:
        return dst | src;
    case SRCAND:
        return dst & src;
    case SRCINVERT:
        return dst ^ src;
    default:
        return dst;
    }
}

}  // namespace

// Takes ownership of `object` and returns its address as the handle. The record lives until
// DeleteObject or DeleteDC erases it. Held work runs first, through G().
HGDIOBJ GdiRegister(GdiObjectRec* object) {
    void* handle = object;
    G().objects[handle].reset(object);
    return handle;
}

// Does not settle: that would run the very pass the caller may want to extend.
HeldMask& GdiHeldMask() { return G(false).heldMask; }

// Brings the held copy up to date as far as `area` of `view` needs it, for code that reaches
// pixels without settling. If `view` is the copy's target, only the part inside `area` runs and
// the rest stays held. A view that is neither source nor target leaves the copy alone.
void GdiRunHeldCopyWithin(const SurfaceView& view, const RECT& area) {
    HeldCopy& c = G(false).heldCopy;
    if (!c.Held()) return;
    if (c.source.pixels == view.pixels) {
        RunCopy(c, nullptr);  // its source is about to change: all of it, now
    } else if (c.target.view.pixels == view.pixels) {
        RunCopy(c, &area);
    }
}

void GdiRunHeldCopy() { RunCopy(G(false).heldCopy, nullptr); }

// These four lookups settle, so a call that starts with one of them sees finished pixels.
BitmapRec* GdiBitmap(HGDIOBJ h) { return Lookup<BitmapRec>(h, GdiKind::Bitmap); }
BrushRec* GdiBrush(HGDIOBJ h) { return Lookup<BrushRec>(h, GdiKind::Brush); }
PaletteRec* GdiPalette(HGDIOBJ h) { return Lookup<PaletteRec>(h, GdiKind::Palette); }
DcRec* GdiDc(HDC h) { return Lookup<DcRec>(h, GdiKind::Dc); }

// Turns a context into the surface, origin, clip and damage record that drawing needs. False means
// an unknown context, or a memory context without a bitmap. `settle` set to false keeps held work
// held for a memory context only; the screen path below calls G(), which settles in either case.
bool GdiResolveTarget(HDC handle, DrawTarget* t, bool settle) {
    DcRec* dc = Lookup<DcRec>(handle, GdiKind::Dc, settle);
    if (!dc) return false;
    *t = DrawTarget{};
    if (dc->type == DcRec::Memory) {
        BitmapRec* b = Lookup<BitmapRec>(dc->bitmap, GdiKind::Bitmap, settle);
        if (!b) return false;
        t->view = b->view;
        t->clip = {0, 0, b->view.width, b->view.height};
        t->damage = &b->damage;
        return true;
    }
    // Comes before the view is handed out, since the caller may write through it at once.
    CurrentBackend().ScreenWillChange();
    t->view = CurrentBackend().Screen();
    t->screen = true;
    t->damage = &G().screenDamage;
    t->clip = {0, 0, t->view.width, t->view.height};
    // A screen context skips this and keeps origin (0, 0) and the whole screen as its clip.
    if (dc->type == DcRec::Window && dc->window) {
        const RECT r = dc->windowRect;
        t->originX = r.left;
        t->originY = r.top;
        Intersect(&t->clip, r);
        if (dc->paintClip) {
            // The paint clip is stored relative to the window. For a window at (100, 50),
            // {0,0,20,10} becomes {100,50,120,60} on the screen.
            RECT p = dc->clipRect;
            p.left += r.left;
            p.right += r.left;
            p.top += r.top;
            p.bottom += r.top;
            Intersect(&t->clip, p);
        }
    }
    return true;
}

// Records a finished write in surface pixels, for code that did not plan it through PlanFill or
// PlanCopy. A write left unrecorded would let a later fill or copy skip pixels that have in fact
// changed, and on the screen it would not be presented.
void GdiWrote(const DrawTarget& t, const RECT& r) {
    if (EmptyRect(r)) return;
    if (t.damage) t.damage->Wrote(r);
    if (t.screen) G().unpresented.Add(r);
}

// Drops both what is known of the screen's content and what waits to be presented. Held work is
// run first, by G().
void GdiForgetScreen() {
    auto& g = G();
    g.screenDamage.Forget();
    g.unpresented.Clear();
}

BOOL GdiFlush(void) {
    auto& g = G();
    if (!g.unpresented.Empty()) {
        // Without damage tracking the back end gets one rectangle around everything, as it would
        // from a GDI that does not know what its writes change.
        std::vector<RECT> rects = g.unpresented.Rects();
        if (!SurfaceDamage::Enabled()) {
            // For example {0,0,10,10} and {50,40,60,60} become {0,0,60,60}. The first rectangle
            // exists because the region is not empty.
            RECT all = rects[0];
            for (const RECT& r : rects) {
                all.left = std::min(all.left, r.left);
                all.top = std::min(all.top, r.top);
                all.right = std::max(all.right, r.right);
                all.bottom = std::max(all.bottom, r.bottom);
            }
            rects.assign(1, all);
        }
        // The list was copied out and the region is emptied before Present, so whatever is noted
        // during it waits for the next flush. Without a back end the list is simply dropped.
        g.unpresented.Clear();
        if (HaveBackend()) CurrentBackend().Present(rects);
    }
    return TRUE;
}

// A null window gives a context for the whole screen, for which GdiResolveTarget looks at neither
// the rectangle nor the paint clip. Both rectangles are copied, so the caller's may go away.
HDC GdiCreateWindowDc(HWND window, const RECT& screenRect, const RECT* paintClip) {
    HDC handle = MakeDc(window ? DcRec::Window : DcRec::Screen, window);
    DcRec* dc = GdiDc(handle);
    dc->windowRect = screenRect;
    if (paintClip) {
        dc->paintClip = true;
        dc->clipRect = *paintClip;
    }
    return handle;
}

bool GdiDeleteWindowDc(HDC dc) {
    if (!GdiDc(dc)) return false;
    // Giving back a window's context ends a piece of drawing, so what it put on the screen is
    // presented now.
    GdiFlush();
    DeleteDC(dc);
    return true;
}

void GdiWindowMoved(HWND window, const RECT& screenRect) {
    // Touches no pixels, so what is held stays held; and makes no stock objects where GDI was
    // never used (a window that goes before anything was drawn).
    for (auto& entry : Platform().gdi.Get().objects) {
        if (entry.second->kind != GdiKind::Dc) continue;
        auto* dc = static_cast<DcRec*>(entry.second.get());
        // Contexts keep a copy of the window's place; without this, one held across the move would
        // go on drawing at the old one.
        if (dc->type == DcRec::Window && dc->window == window) dc->windowRect = screenRect;
    }
}

// The context to match is ignored, as every surface has the same format.
HDC CreateCompatibleDC(HDC) { return MakeDc(DcRec::Memory, nullptr); }

BOOL DeleteDC(HDC handle) {
    DcRec* dc = GdiDc(handle);
    if (!dc) return FALSE;
    if (BitmapRec* b = GdiBitmap(dc->bitmap)) {
        // A bitmap the program selected outlives the context. Freed from it here, it can be
        // selected elsewhere or deleted.
        b->selectedInto = nullptr;
        if (b->monochrome && b->view.width == 1 && b->view.height == 1 && !b->dibSection) {
            // The context's own initial bitmap goes with it.
            G().objects.erase(dc->bitmap);
        }
    }
    G().objects.erase(handle);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
    DcRec* dc = GdiDc(handle);
    if (!dc || width < 0 || height < 0) return nullptr;
    // An empty size gives a 1x1 monochrome bitmap, as on the platform, not a failure.
    if (width == 0 || height == 0) return MakeBitmap(1, 1, true);
    // The product is taken in 64 bits because 65536 x 65536 would not fit an int. The limit is
    // 2^28 pixels, 1 GiB of storage; 16384 x 16384 just fits.
    if ((int64_t)width * height > (int64_t)1 << 28) return nullptr;
    bool mono = false;
    // A memory context passes on the kind of its selected bitmap, so a fresh one, with its initial
    // 1x1 bitmap, yields monochrome bitmaps.
    if (dc->type == DcRec::Memory) {
        BitmapRec* selected = GdiBitmap(dc->bitmap);
        mono = selected && selected->monochrome;
    }
    return MakeBitmap(width, height, mono);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Only uncompressed 32-bit sections are made, since their memory serves directly as the
    // surface.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB) return nullptr;
    int width = h.biWidth;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (width <= 0 || height <= 0 || (int64_t)width * height > (int64_t)1 << 28) return nullptr;
    auto* b = new BitmapRec;
    b->dibSection = true;
    // Its owner writes the pixels through its own pointer, out of GDI's sight.
    b->damage.Untrack();
    b->storage.assign((size_t)width * height, 0);
    b->view.width = width;
    b->view.height = height;
    // A negative height means the top row comes first in memory, which is the order of the view.
    if (h.biHeight < 0) {
        b->view.stride = width;
        b->view.pixels = b->storage.data();
    } else {
        // Bottom-up: the view starts at the last row in memory and steps backwards, so Row(0) is
        // still the top of the picture. For 4x3 pixels, row 0 begins at offset 8 and row 2 at
        // offset 0.
        b->view.stride = -(ptrdiff_t)width;
        b->view.pixels = b->storage.data() + (size_t)(height - 1) * width;
    }
    // The caller gets the start of the memory in both orders. It belongs to the bitmap and goes
    // with it.
    if (bits) *bits = b->storage.data();
    return (HBITMAP)GdiRegister(b);
}

// Returns the object selected before, which callers usually select back. Bitmaps and brushes are
// taken; palettes go through SelectPalette and yield null here.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    DcRec* dc = GdiDc(handle);
    if (!dc || !object) return nullptr;
    if (BitmapRec* b = GdiBitmap(object)) {
        if (dc->type != DcRec::Memory) return nullptr;
        // A bitmap can be in one context at a time; selecting it again into the same one is
        // allowed.
        if (b->selectedInto && b->selectedInto != handle) return nullptr;
        HBITMAP previous = dc->bitmap;
        // The old bitmap is released before the new one is marked. When both are the same, the
        // other order would leave it selected but marked as free.
        if (BitmapRec* old = GdiBitmap(previous)) old->selectedInto = nullptr;
        b->selectedInto = handle;
        dc->bitmap = (HBITMAP)object;
        return previous;
    }
    if (GdiBrush(object)) {
        HBRUSH previous = dc->brush;
        dc->brush = (HBRUSH)object;
        return previous;
    }
    return nullptr;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
    DcRec* dc = GdiDc(handle);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_BITMAP:
        return dc->bitmap;
    case OBJ_BRUSH:
        return dc->brush;
    case OBJ_PAL:
        return dc->palette;
    default:
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    auto& g = G();
    auto it = g.objects.find(object);
    // Contexts are refused here and go through DeleteDC, which also releases their bitmap.
    if (!object || it == g.objects.end() || it->second->kind == GdiKind::Dc) return FALSE;
    // Stock objects are shared by all contexts: the call succeeds but they stay.
    if (it->second->stock) return TRUE;
    // A selected bitmap is refused, because its context would be left without a surface.
    if (BitmapRec* b = GdiBitmap(object); b && b->selectedInto) return FALSE;
    // Contexts that still hold a deleted brush or palette fall back to the stock ones.
    for (auto& [h, rec] : g.objects) {
        if (rec->kind != GdiKind::Dc) continue;
        auto* dc = static_cast<DcRec*>(rec.get());
        // A handle is an address, so a stale one could later name a new, unrelated object.
        if (dc->brush == object) dc->brush = g.whiteBrush;
        if (dc->palette == object) dc->palette = g.defaultPalette;
    }
    g.objects.erase(it);
    return TRUE;
}

// Tries each kind in turn and fills in the matching structure. A null buffer asks for the size
// needed. A palette needs room for its whole count, while bitmaps and brushes are cut to `size`.
// Returns the bytes written, 0 for an unknown handle.
int GetObjectA(HANDLE object, int size, LPVOID buffer) {
    if (PaletteRec* p = GdiPalette(object)) {
        if (!buffer) return (int)sizeof(WORD);
        if (size < (int)sizeof(WORD)) return 0;
        WORD count = (WORD)p->entries.size();
        memcpy(buffer, &count, sizeof count);
        return (int)sizeof(WORD);
    }
    if (BitmapRec* b = GdiBitmap(object)) {
        BITMAP bm{};
        bm.bmWidth = b->view.width;
        bm.bmHeight = b->view.height;
        // Monochrome rows are reported as on the platform, one bit per pixel rounded up to 16
        // bits: 17 pixels give 4 bytes. This does not describe the storage, which has 32 bits per
        // pixel.
        bm.bmWidthBytes = b->monochrome ? ((b->view.width + 15) / 16) * 2 : b->view.width * 4;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = b->monochrome ? 1 : 32;
        bm.bmBits = b->dibSection ? b->storage.data() : nullptr;
        if (!buffer) return (int)sizeof bm;
        int n = std::min<int>(size, (int)sizeof bm);
        if (n <= 0) return 0;
        memcpy(buffer, &bm, (size_t)n);
        return n;
    }
    if (BrushRec* br = GdiBrush(object)) {
        // Laid out like LOGBRUSH, where style 0 is solid and 1 is hollow.
        struct {
            UINT style;
            COLORREF colour;
            ULONG_PTR hatch;
        } lb = {br->hollow ? 1u : 0u, br->colour, 0};
        if (!buffer) return (int)sizeof lb;
        int n = std::min<int>(size, (int)sizeof lb);
        if (n <= 0) return 0;
        memcpy(buffer, &lb, (size_t)n);
        return n;
    }
    return 0;
}

HGDIOBJ GetStockObject(int index) {
    auto& g = G();
    switch (index) {
    case WHITE_BRUSH:
        return g.whiteBrush;
    case BLACK_BRUSH:
        return g.blackBrush;
    case NULL_BRUSH:
        return g.nullBrush;
    case DEFAULT_PALETTE:
        return g.defaultPalette;
    default:
        return nullptr;
    }
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto* b = new BrushRec;
    b->colour = colour & 0xFFFFFF;
    return (HBRUSH)GdiRegister(b);
}

namespace {
// The common end of PatBlt and FillRect. `apply` is false for a hollow brush: the context is still
// checked, but nothing is painted. A rectangle that is clipped away entirely counts as success
// too.
BOOL FillWith(HDC handle, RECT r, uint32_t value, bool apply) {
    DrawTarget t;
    if (!GdiResolveTarget(handle, &t)) return FALSE;
    RECT d;
    if (!ClipDestination(t, r.left, r.top, r.right - r.left, r.bottom - r.top, &d)) return TRUE;
    if (!apply) return TRUE;
    static thread_local Region parts;  // kept from call to call with its storage
    // Only the parts PlanFill hands back are written and noted for presenting, and the record is
    // kept by the plan itself, so GdiWrote is not called here.
    t.damage->PlanFill(d, value, RECT{0, 0, t.view.width, t.view.height}, &parts);
    for (const RECT& p : parts.Rects())
        for (int y = p.top; y < p.bottom; ++y) FillPixels(t.view.Row(y) + p.left, value, p.right - p.left);
    NotePresentable(t, parts);
    return TRUE;
}
}  // namespace

BOOL PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop) {
    DcRec* dc = GdiDc(handle);
    if (!dc) return FALSE;
    // A negative extent counts from the other edge, as on the platform.
    if (width < 0) x += width, width = -width;
    if (height < 0) y += height, height = -height;
    // By now x = 50 with width -20 has become x = 30 with width 20, so the rectangle runs from 30
    // to 50.
    RECT r = {x, y, x + width, y + height};
    switch (rop) {
    case PATCOPY: {
        BrushRec* b = GdiBrush(dc->brush);
        if (!b) return FALSE;
        return FillWith(handle, r, PixelOf(b->colour), !b->hollow);
    }
    case BLACKNESS:
        return FillWith(handle, r, 0, true);
    case WHITENESS:
        return FillWith(handle, r, 0xFFFFFF, true);
    default:
        return FALSE;
    }
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
    if (!rect) return 0;
    BrushRec* b = GdiBrush(brush);
    // The context is checked before FillWith so that a bad handle returns 0 without any work.
    if (!b || !GdiDc(handle)) return 0;
    return FillWith(handle, *rect, PixelOf(b->colour), !b->hollow);
}

BOOL BitBlt(HDC dstHandle, int x, int y, int width, int height, HDC srcHandle, int srcX, int srcY, DWORD rop) {
    // These operations read no source, so they are sent on before the source context is looked up;
    // it may be null.
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) return PatBlt(dstHandle, x, y, width, height, rop);
    if (rop != SRCCOPY && rop != SRCPAINT && rop != SRCAND && rop != SRCINVERT) return FALSE;
    DrawTarget dst, src;
    // Resolving settles, so an earlier held copy or mask pass has reached the pixels before either
    // surface is read or written.
    if (!GdiResolveTarget(dstHandle, &dst) || !GdiResolveTarget(srcHandle, &src)) return FALSE;
    // Unlike PatBlt, a negative extent is not turned round: it draws nothing and succeeds.
    if (width <= 0 || height <= 0) return TRUE;
    // Clip the destination, then the matching source rectangle to the source surface.
    RECT d;
    if (!ClipDestination(dst, x, y, width, height, &d)) return TRUE;
    // Moves the source by as much as clipping cut off the destination. With both origins 0, x =
    // -10 and srcX = 5, d.left is 0 and reading starts at 5 + 0 + 10 = 15.
    int sx0 = src.originX + srcX + (d.left - (dst.originX + x));
    int sy0 = src.originY + srcY + (d.top - (dst.originY + y));
    RECT s = {sx0, sy0, sx0 + (d.right - d.left), sy0 + (d.bottom - d.top)};
    RECT sc = s;
    Intersect(&sc, RECT{0, 0, src.view.width, src.view.height});
    if (EmptyRect(sc)) return TRUE;
    // Whatever the source surface lacks is cut from the same side of the destination, which keeps
    // both rectangles the same size. A source starting at -5 moves d.left right by 5.
    d.left += sc.left - s.left;
    d.top += sc.top - s.top;
    d.right -= s.right - sc.right;
    d.bottom -= s.bottom - sc.bottom;
    int w = d.right - d.left;
    int h = d.bottom - d.top;
    bool sameSurface = dst.view.pixels == src.view.pixels;
    if (rop == SRCCOPY && !sameSurface) {
        // A copy moves only what its destination's record cannot vouch for.
        static thread_local Region parts;  // kept from call to call with its storage
        const int dx = sc.left - d.left, dy = sc.top - d.top;
        dst.damage->PlanCopy(d, *src.damage, dx, dy, RECT{0, 0, dst.view.width, dst.view.height}, &parts);
        HeldCopy copy{dst, src.view, dx, dy, parts.Rects()};
        // The record counts the parts as copied even when the pixels follow later. That holds
        // because reads and writes through GDI run the held copy first, as far as they need it.
        for (const RECT& p : copy.rects) dst.damage->Copied(p);
        NotePresentable(dst, parts);
        // Between bitmaps only GDI writes, the copy is held for the sprites' passes that follow.
        if (!dst.screen && !src.screen && dst.damage->Tracked() && src.damage->Tracked() && SurfaceDamage::Enabled())
            G(false).heldCopy = std::move(copy);
        else
            RunCopy(copy, nullptr);
        return TRUE;
    }
    // Within one surface, a copy downwards goes from the last row to the first. Moving rows 0 to 9
    // down by one from the top would overwrite row 1 before it was read. Overlap inside a row is
    // left to memmove.
    bool upward = sameSurface && sc.top < d.top;
    for (int i = 0; i < h; ++i) {
        int row = upward ? h - 1 - i : i;
        uint32_t* out = dst.view.Row(d.top + row) + d.left;
        const uint32_t* in = src.view.Row(sc.top + row) + sc.left;
        if (rop == SRCCOPY) {
            memmove(out, in, (size_t)w * sizeof(uint32_t));
        } else if (sameSurface) {
            for (int k = 0; k < w; ++k) out[k] = ApplyRop(rop, out[k], in[k]);
        } else {
            (rop == SRCPAINT ? OrPixels : rop == SRCAND ? AndPixels : XorPixels)(out, in, w);
        }
    }
    GdiWrote(dst, d);
    return TRUE;
}

COLORREF GetPixel(HDC handle, int x, int y) {
    DrawTarget t;
    if (!GdiResolveTarget(handle, &t)) return CLR_INVALID;
    int px = t.originX + x, py = t.originY + y;
    // The clip lies within the surface, so this test also keeps the read inside its pixels.
    if (px < t.clip.left || px >= t.clip.right || py < t.clip.top || py >= t.clip.bottom) return CLR_INVALID;
    return ColourOf(t.view.Get(px, py));
}

// Returns the colour without its top byte, or -1 when the point lies outside the clip and nothing
// was written.
COLORREF SetPixel(HDC handle, int x, int y, COLORREF colour) {
    DrawTarget t;
    if (!GdiResolveTarget(handle, &t)) return (COLORREF)-1;
    int px = t.originX + x, py = t.originY + y;
    if (px < t.clip.left || px >= t.clip.right || py < t.clip.top || py >= t.clip.bottom) return (COLORREF)-1;
    t.view.Set(px, py, PixelOf(colour));
    GdiWrote(t, RECT{px, py, px + 1, py + 1});
    return colour & 0xFFFFFF;
}

int GetDeviceCaps(HDC handle, int index) {
    if (!GdiDc(handle)) return 0;
    switch (index) {
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;  // more than 8 bits per pixel: no palette
    case RASTERCAPS:
        // No palette bit is reported, in line with 32 bits per pixel and a palette size of 0.
        return 0;
    case SIZEPALETTE:
        return 0;
    default:
        return 0;
    }
}

// Copies rows of a bitmap out as 32-bit pixels and returns how many were copied. Rows past the
// bitmap's end are left out, so the count can be less than `lines`.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
    BitmapRec* b = GdiBitmap(bitmap);
    if (!GdiDc(dc) || !b || !info || usage != DIB_RGB_COLORS) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // Without a buffer the call only describes the bitmap, so that the caller can allocate memory
    // and call again.
    if (!bits) {
        h.biWidth = b->view.width;
        h.biHeight = b->view.height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = (DWORD)(b->view.width * 4 * b->view.height);
        return b->view.height;
    }
    // Rows are copied whole and without conversion, so width and depth must match the bitmap's.
    if (h.biBitCount != 32 || h.biWidth != b->view.width) return 0;
    bool topDown = h.biHeight < 0;
    int height = b->view.height;
    int copied = 0;
    for (UINT i = 0; i < lines; ++i) {
        int dibRow = (int)(start + i);
        if (dibRow >= height) break;
        // Bottom-up is the default order: for a height of 480, row 0 of the result is surface row
        // 479. A negative height in the header asks for the top row first.
        int surfaceRow = topDown ? dibRow : height - 1 - dibRow;
        // The buffer starts with row `start`, so it is indexed by i and not by dibRow. Rows of
        // 32-bit pixels need no padding.
        memcpy((uint32_t*)bits + (size_t)i * b->view.width, b->view.Row(surfaceRow), (size_t)b->view.width * 4);
        ++copied;
    }
    return copied;
}

HPALETTE SelectPalette(HDC handle, HPALETTE palette, BOOL) {
    // Palettes change no pixel of a true-colour surface: a held mask pass may stay held.
    DcRec* dc = Lookup<DcRec>(handle, GdiKind::Dc, false);
    // Both lookups go without settling, and an invalid context or palette leaves the selection as
    // it was.
    if (!dc || !Lookup<PaletteRec>(palette, GdiKind::Palette, false)) return nullptr;
    HPALETTE previous = dc->palette;
    dc->palette = palette;
    return previous;
}

UINT RealizePalette(HDC handle) {
    // A true-colour display maps no entries.
    return Lookup<DcRec>(handle, GdiKind::Dc, false) ? 0 : GDI_ERROR;
}
