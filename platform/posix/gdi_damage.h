// What a surface is known to equal, so that a blit or a fill that would write the pixels already
// there writes only the part that may differ.
//
// Every surface (each bitmap, and the screen) keeps a version, bumped by every write, and a short
// history of the rectangles each write covered. It may also hold a record of what it equals:
// a source surface as that source was at a version (seen through a fixed offset), or one solid
// colour, apart from a region written since. A copy from that same source then moves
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

// A set of pixels that may differ, kept as a grid of small tiles: adding a rectangle marks every
// tile it touches, so the set may grow a little past what was added, never shrink, which is all
// a record of "pixels that may differ" needs. Adding, removing and listing cost the tiles
// touched, however many rectangles went in.
class Region {
public:
    static constexpr int kTileWidth = 8;
    static constexpr int kTileHeight = 4;

    void Add(const RECT& r);
    void Add(const Region& other);
    // Removes what `r` covers: every tile that lies inside it (as far as anything was added).
    void Subtract(const RECT& r);
    // The parts that lie inside `r`, into `out` (not this set), which keeps its storage for the
    // next time.
    void Within(const RECT& r, Region* out) const;
    void Clear();
    bool Empty() const { return rowLo_ >= rowHi_; }
    // The set as rectangles that do not overlap, none past what was added.
    const std::vector<RECT>& Rects() const;

private:
    // Makes room for tile columns [0, tileColumns) and tile rows [firstRow, endRow).
    void Grow(int tileColumns, int firstRow, int endRow);
    // Narrows the rows that may hold a tile to those that do.
    void Trim();
    uint64_t* Row(int tileRow) { return bits_.data() + (size_t)(tileRow - base_) * (size_t)words_; }
    const uint64_t* Row(int tileRow) const { return bits_.data() + (size_t)(tileRow - base_) * (size_t)words_; }

    std::vector<uint64_t> bits_;  // tile rows of `words_` words, a bit per tile column
    int words_ = 0, tileRows_ = 0;
    int base_ = 0;  // the tile row that bits_ starts with
    int rowLo_ = 0, rowHi_ = 0;  // the tile rows that may hold a tile
    RECT limit_ = {0, 0, 0, 0};  // no pixel of the set lies outside it
    mutable std::vector<RECT> rects_;
    mutable bool rectsValid_ = true;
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
    // (x + dx, y + dy) lands on (x, y): fills `parts` with what must really be copied and
    // records what the surface equals afterwards. `bounds` is this surface's extent. The copy
    // then reports the pixels it changed with Copied.
    void PlanCopy(const RECT& dst, const SurfaceDamage& source, int dx, int dy, const RECT& bounds, Region* parts);
    // Pixels that a planned copy changed.
    void Copied(const RECT& r);
    // Plans a fill of `dst` with `colour`, likewise, its writes recorded here.
    void PlanFill(const RECT& dst, uint32_t colour, const RECT& bounds, Region* parts);

    uint64_t Version() const { return version_; }
    // Whether the surface's pixels change only through GDI (not a DIB section's).
    bool Tracked() const { return !untracked_; }

private:
    enum class Kind { Unknown, Copy, Solid };
    // Adds the rectangles written after `version` to `out`, moved by (-dx, -dy) and clipped to
    // `bounds`; false, adding nothing, when the history no longer reaches back.
    bool ChangesSince(uint64_t version, int dx, int dy, const RECT& bounds, Region* out) const;
    void Record(const RECT& r);
    // A new record: `written` now holds what the record says, the rest of `bounds` may differ.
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
    Region differs_;  // where the surface may differ from what the record says
};
