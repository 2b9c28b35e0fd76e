// What a surface is known to equal, so that a blit or a fill that would write the pixels already
// there writes only the part that may differ.
//
// Every surface (each bitmap, and the screen) keeps a version, bumped by every write, and a short
// history of the rectangles each write covered. It may also hold a record of what it equals:
// a source surface as that source was at a version (seen through a fixed offset), or one solid
// colour, apart from a list of rectangles written since. A copy from that same source then moves
// only those rectangles and the ones the source itself changed since that version; a fill with
// that same colour fills only those rectangles. Whatever the record cannot vouch for (a source
// whose history no longer reaches back, a source that was deleted, pixels written by a caller
// through a DIB section's own pointer) is copied or filled whole, so the pixels are always those
// of the full operation.
#pragma once
#include "win32/base.h"

#include <stdint.h>

#include <deque>
#include <vector>

// A set of rectangles, kept short by merging: the area it covers may grow a little as it merges,
// never shrink, which is all a record of "pixels that may differ" needs.
class RectList {
public:
    void Add(const RECT& r);
    void Add(const RectList& other) {
        for (const RECT& r : other.rects_) Add(r);
    }
    // Removes `r` from every rectangle (a rectangle that `r` cuts becomes up to four).
    void Subtract(const RECT& r);
    // The parts that lie inside `r`.
    RectList Within(const RECT& r) const;
    void Clear() { rects_.clear(); }
    bool Empty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }

private:
    std::vector<RECT> rects_;
};

class SurfaceDamage {
public:
    SurfaceDamage();

    // Whether damage tracking is on for the process (CHIBI_DAMAGE=0 turns it off: every copy and
    // fill then writes its whole rectangle, as the platform does).
    static bool Enabled();

    // A write whose result nobody can predict: a raster operation, a stretch, a pixel.
    void Wrote(const RECT& r);
    // Pixels were changed behind GDI's back (or may have been): nothing is known any more, by this
    // surface or by those that copied from it.
    void Forget();
    // Like Forget, and for ever: a DIB section, whose pixels its owner writes directly.
    void Untrack() {
        untracked_ = true;
        Forget();
    }

    // Plans a copy of `dst` (in this surface's coordinates) from `source`, whose pixel at
    // (x + dx, y + dy) lands on (x, y): fills `parts` with what must really be copied, records
    // the write and what the surface equals afterwards. `bounds` is this surface's extent.
    void PlanCopy(const RECT& dst, const SurfaceDamage& source, int dx, int dy, const RECT& bounds,
                  RectList* parts);
    // Plans a fill of `dst` with `colour`, likewise.
    void PlanFill(const RECT& dst, uint32_t colour, const RECT& bounds, RectList* parts);

    uint64_t Version() const { return version_; }

private:
    enum class Kind { Unknown, Copy, Solid };
    // The rectangles written after `version`; false when the history no longer reaches back.
    bool ChangesSince(uint64_t version, RectList* out) const;
    void Record(const RECT& r);
    void Reset(Kind kind, const RECT& written, const RECT& bounds);

    uint64_t id_;
    uint64_t version_ = 0;
    // Every write after version historyFrom_ is in history_, oldest first.
    uint64_t historyFrom_ = 0;
    std::deque<std::pair<uint64_t, RECT>> history_;
    bool untracked_ = false;

    Kind kind_ = Kind::Unknown;
    uint64_t sourceId_ = 0;
    uint64_t sourceVersion_ = 0;
    int dx_ = 0, dy_ = 0;
    uint32_t colour_ = 0;
    RectList differs_;  // where the surface may differ from what the record says
};
