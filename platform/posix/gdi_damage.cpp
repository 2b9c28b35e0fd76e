// Damage records of the Linux GDI's surfaces (see gdi_damage.h).
#include "gdi_damage.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

// Writes remembered per surface; a reader that last looked longer ago copies everything.
constexpr size_t kMaxHistory = 4096;

bool EmptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
RECT Intersection(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
RECT Union(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
uint64_t NextSurfaceId() {
    static uint64_t next = 0;
    return ++next;
}

// Bits [from, to] of a word set, the rest clear.
uint64_t BitRange(int from, int to) {
    const uint64_t high = to >= 63 ? ~0ull : (2ull << to) - 1;
    return high & ~((1ull << from) - 1);
}

int CeilDiv(int a, int b) { return a <= 0 ? 0 : (a + b - 1) / b; }

// The next set (or, with `set` false, clear) tile of a row at or after `from`; `limit` if none.
int NextTile(const uint64_t* row, int from, int limit, bool set) {
    while (from < limit) {
        uint64_t w = row[from >> 6];
        if (!set) w = ~w;
        w &= ~0ull << (from & 63);
        if (w) return std::min(limit, (from & ~63) + __builtin_ctzll(w));
        from = (from & ~63) + 64;
    }
    return limit;
}

}  // namespace

void Region::Grow(int tileColumns, int firstRow, int endRow) {
    const int words = std::max(words_, (tileColumns + 63) / 64);
    // Only the rows between the first and the last that may hold a tile are stored, so that a
    // sprite's rectangle near the bottom of the screen costs its own rows, not all those above.
    int lo = firstRow, hi = endRow;
    if (!Empty()) lo = std::min(lo, base_), hi = std::max(hi, base_ + tileRows_);
    if (words == words_ && lo >= base_ && hi <= base_ + tileRows_) return;
    if (Empty() && words == words_ && hi - lo <= tileRows_) {
        // Every stored bit is clear (nothing outside the rows that may hold a tile is ever set):
        // the same storage serves other rows.
        base_ = lo;
        return;
    }
    // Room for as many rows again, half above and half below, so that a set that keeps growing
    // a rectangle at a time is not moved on every one.
    const int slack = std::max(hi - lo, 16) / 2;
    lo = std::max(0, lo - slack);
    hi += slack;
    std::vector<uint64_t> bits((size_t)words * (size_t)(hi - lo), 0);
    for (int t = rowLo_; t < rowHi_; ++t)
        std::copy(Row(t), Row(t) + words_, bits.data() + (size_t)(t - lo) * (size_t)words);
    bits_.swap(bits);
    words_ = words;
    base_ = lo;
    tileRows_ = hi - lo;
}

void Region::Add(const RECT& added) {
    RECT r = {std::max<LONG>(added.left, 0), std::max<LONG>(added.top, 0), added.right, added.bottom};
    if (EmptyRect(r)) return;
    const int c0 = r.left / kTileWidth, c1 = (r.right - 1) / kTileWidth;
    const int t0 = r.top / kTileHeight, t1 = (r.bottom - 1) / kTileHeight;
    Grow(c1 + 1, t0, t1 + 1);
    for (int t = t0; t <= t1; ++t) {
        uint64_t* row = Row(t);
        for (int w = c0 >> 6; w <= c1 >> 6; ++w)
            row[w] |= BitRange(std::max(c0 - w * 64, 0), std::min(c1 - w * 64, 63));
    }
    // An empty set's rows (what a trim left) say nothing.
    const bool was = !Empty();
    limit_ = was ? Union(limit_, r) : r;
    rowLo_ = was ? std::min(rowLo_, t0) : t0;
    rowHi_ = was ? std::max(rowHi_, t1 + 1) : t1 + 1;
    rectsValid_ = false;
}

void Region::Add(const Region& other) {
    if (other.Empty()) return;
    Grow(other.words_ * 64, other.rowLo_, other.rowHi_);
    for (int t = other.rowLo_; t < other.rowHi_; ++t) {
        uint64_t* row = Row(t);
        const uint64_t* from = other.Row(t);
        for (int w = 0; w < other.words_; ++w) row[w] |= from[w];
    }
    const bool was = !Empty();
    limit_ = was ? Union(limit_, other.limit_) : other.limit_;
    rowLo_ = was ? std::min(rowLo_, other.rowLo_) : other.rowLo_;
    rowHi_ = was ? std::max(rowHi_, other.rowHi_) : other.rowHi_;
    rectsValid_ = false;
}

void Region::Trim() {
    auto rowEmpty = [&](int t) {
        const uint64_t* row = Row(t);
        for (int w = 0; w < words_; ++w)
            if (row[w]) return false;
        return true;
    };
    while (rowLo_ < rowHi_ && rowEmpty(rowLo_)) ++rowLo_;
    while (rowHi_ > rowLo_ && rowEmpty(rowHi_ - 1)) --rowHi_;
}

void Region::Subtract(const RECT& cut) {
    if (Empty() || EmptyRect(cut)) return;
    // A tile goes when `cut` covers the part of it that lies inside the limit: nothing was ever
    // added beyond that.
    const int c0 = cut.left <= limit_.left ? 0 : CeilDiv(cut.left, kTileWidth);
    const int c1 = cut.right >= limit_.right ? words_ * 64 : cut.right / kTileWidth;  // exclusive
    const int t0 = std::max(rowLo_, cut.top <= limit_.top ? 0 : CeilDiv(cut.top, kTileHeight));
    const int t1 = std::min(rowHi_, cut.bottom >= limit_.bottom ? rowHi_ : (int)cut.bottom / kTileHeight);
    if (c0 >= c1 || t0 >= t1) return;
    const int last = std::min(c1, words_ * 64) - 1;
    for (int t = t0; t < t1; ++t) {
        uint64_t* row = Row(t);
        for (int w = c0 >> 6; w <= last >> 6; ++w)
            row[w] &= ~BitRange(std::max(c0 - w * 64, 0), std::min(last - w * 64, 63));
    }
    Trim();
    rectsValid_ = false;
}

void Region::Within(const RECT& r, Region* into) const {
    Region& out = *into;
    out.Clear();
    const RECT clip = Intersection(limit_, r);
    if (Empty() || EmptyRect(clip)) return;
    const int c0 = clip.left / kTileWidth, c1 = (clip.right - 1) / kTileWidth;
    const int t0 = std::max(rowLo_, (int)clip.top / kTileHeight);
    const int t1 = std::min(rowHi_ - 1, (int)(clip.bottom - 1) / kTileHeight);
    if (t0 > t1 || c0 >= words_ * 64) return;
    const int last = std::min(c1, words_ * 64 - 1);
    out.Grow(last + 1, t0, t1 + 1);
    for (int t = t0; t <= t1; ++t) {
        const uint64_t* from = Row(t);
        uint64_t* to = out.Row(t);
        for (int w = c0 >> 6; w <= last >> 6; ++w)
            to[w] = from[w] & BitRange(std::max(c0 - w * 64, 0), std::min(last - w * 64, 63));
    }
    out.rowLo_ = t0;
    out.rowHi_ = t1 + 1;
    out.limit_ = clip;
    out.Trim();
    out.rectsValid_ = false;
}

void Region::Clear() {
    for (int t = rowLo_; t < rowHi_; ++t) std::fill(Row(t), Row(t) + words_, 0);
    rowLo_ = rowHi_ = 0;
    rects_.clear();
    rectsValid_ = true;
}

const std::vector<RECT>& Region::Rects() const {
    if (rectsValid_) return rects_;
    rects_.clear();
    // Runs of tiles along each tile row, a run that repeats the one above it extending that
    // rectangle downwards.
    struct Run {
        int from, to;
        size_t rect;
    };
    // Kept from call to call: the runs of two tile rows, which a listing on every tick would
    // otherwise allocate afresh.
    static thread_local std::vector<Run> above, here;
    above.clear();
    const int columns = words_ * 64;
    for (int t = rowLo_; t < rowHi_; ++t) {
        here.clear();
        const uint64_t* row = Row(t);
        size_t a = 0;
        for (int c = NextTile(row, 0, columns, true); c < columns; c = NextTile(row, c, columns, true)) {
            const int end = NextTile(row, c, columns, false);
            while (a < above.size() && above[a].from < c) ++a;
            if (a < above.size() && above[a].from == c && above[a].to == end &&
                rects_[above[a].rect].bottom == std::min<LONG>(t * kTileHeight, limit_.bottom)) {
                rects_[above[a].rect].bottom = std::min<LONG>((t + 1) * kTileHeight, limit_.bottom);
                here.push_back({c, end, above[a].rect});
            } else {
                const RECT r = Intersection(
                    RECT{c * kTileWidth, t * kTileHeight, end * kTileWidth, (t + 1) * kTileHeight}, limit_);
                if (!EmptyRect(r)) {
                    here.push_back({c, end, rects_.size()});
                    rects_.push_back(r);
                }
            }
            c = end;
        }
        above.swap(here);
    }
    rectsValid_ = true;
    return rects_;
}

SurfaceDamage::SurfaceDamage() : id_(NextSurfaceId()) {}

bool SurfaceDamage::Enabled() {
    static const bool enabled = [] {
        const char* v = getenv("CHIBI_DAMAGE");
        return !(v && strcmp(v, "0") == 0);
    }();
    return enabled;
}

void SurfaceDamage::Record(const RECT& r) {
    history_.emplace_back(version_, r);
    while (history_.size() > kMaxHistory) {
        historyFrom_ = history_.front().first;
        history_.pop_front();
    }
}

void SurfaceDamage::Wrote(const RECT& r) {
    if (EmptyRect(r)) return;
    ++version_;
    Record(r);
    if (kind_ != Kind::Unknown) differs_.Add(r);
}

void SurfaceDamage::Forget() {
    ++version_;
    history_.clear();
    historyFrom_ = version_;
    kind_ = Kind::Unknown;
    differs_.Clear();
}

bool SurfaceDamage::ChangesSince(uint64_t version, int dx, int dy, const RECT& bounds, Region* out) const {
    if (untracked_ || version < historyFrom_) return false;
    for (auto it = history_.rbegin(); it != history_.rend() && it->first > version; ++it) {
        const RECT& r = it->second;
        out->Add(Intersection(RECT{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy}, bounds));
    }
    return true;
}

void SurfaceDamage::Reset(Kind kind, const RECT& written, const RECT& bounds) {
    kind_ = untracked_ ? Kind::Unknown : kind;
    differs_.Clear();
    differs_.Add(bounds);
    differs_.Subtract(written);
}

void SurfaceDamage::PlanCopy(const RECT& dst, const SurfaceDamage& source, int dx, int dy, const RECT& bounds,
                             Region* parts) {
    parts->Clear();
    if (EmptyRect(dst)) return;
    if (Enabled() && !untracked_ && kind_ == Kind::Copy && sourceId_ == source.id_ && dx_ == dx && dy_ == dy &&
        source.ChangesSince(sourceVersion_, dx, dy, bounds, &differs_)) {
        // What was written here since, and now the source's changes, seen where they land here.
        differs_.Within(dst, parts);
        differs_.Subtract(dst);
        sourceVersion_ = source.version_;
        return;
    }
    parts->Add(dst);
    Reset(Kind::Copy, dst, bounds);
    sourceId_ = source.id_;
    sourceVersion_ = source.version_;
    dx_ = dx;
    dy_ = dy;
}

void SurfaceDamage::Copied(const RECT& r) {
    if (EmptyRect(r)) return;
    ++version_;
    Record(r);
}

void SurfaceDamage::PlanFill(const RECT& dst, uint32_t colour, const RECT& bounds, Region* parts) {
    parts->Clear();
    if (EmptyRect(dst)) return;
    if (Enabled() && !untracked_ && kind_ == Kind::Solid && colour_ == colour) {
        differs_.Within(dst, parts);
        differs_.Subtract(dst);
        if (!parts->Empty()) {
            ++version_;
            for (const RECT& r : parts->Rects()) Record(r);
        }
        return;
    }
    parts->Add(dst);
    ++version_;
    Record(dst);
    Reset(Kind::Solid, dst, bounds);
    colour_ = colour;
}
