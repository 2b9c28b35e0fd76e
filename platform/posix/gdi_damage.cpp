// Damage records of the Linux GDI's surfaces (see gdi_damage.h).
#include "gdi_damage.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

// Beyond this many rectangles a list merges instead of splitting: a few pixels copied twice cost
// less than walking a long list.
constexpr size_t kMaxRects = 96;
// Writes remembered per surface; a reader that last looked longer ago copies everything.
constexpr size_t kMaxHistory = 2048;

bool EmptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
int64_t Area(const RECT& r) { return EmptyRect(r) ? 0 : (int64_t)(r.right - r.left) * (r.bottom - r.top); }
bool Contains(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}
RECT Intersection(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
RECT Union(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
bool Overlap(const RECT& a, const RECT& b) { return !EmptyRect(Intersection(a, b)); }

// The parts of `r` outside `cut`: up to four bands.
template <class Out>
void Cut(const RECT& r, const RECT& cut, Out out) {
    const RECT i = Intersection(r, cut);
    if (EmptyRect(i)) {
        out(r);
        return;
    }
    if (r.top < i.top) out(RECT{r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out(RECT{r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) out(RECT{r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out(RECT{i.right, i.top, r.right, i.bottom});
}

uint64_t NextSurfaceId() {
    static uint64_t next = 0;
    return ++next;
}

}  // namespace

void RectList::Add(const RECT& added) {
    if (EmptyRect(added)) return;
    RECT r = added;
    // Grow by merging while the merged rectangle wastes little: two sprites' places side by side,
    // or one sprite's place before and after a step, become one rectangle.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < rects_.size(); ++i) {
            const RECT& e = rects_[i];
            if (Contains(e, r)) return;
            const RECT u = Union(e, r);
            const int64_t covered = Area(e) + Area(r) - Area(Intersection(e, r));
            if (Contains(r, e) || (Area(u) - covered) * 8 <= covered) {
                r = u;
                rects_.erase(rects_.begin() + (ptrdiff_t)i);
                merged = true;
                break;
            }
        }
    }
    // Otherwise only what no rectangle covers yet is added, so that nothing is copied twice.
    std::vector<RECT> pieces{r}, next;
    for (const RECT& e : rects_) {
        if (!Overlap(e, r)) continue;
        next.clear();
        for (const RECT& p : pieces) Cut(p, e, [&](const RECT& q) { next.push_back(q); });
        pieces.swap(next);
        if (pieces.empty()) return;
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
    while (rects_.size() > kMaxRects) {
        // Too many: the last one joins the rectangle it enlarges least.
        const RECT last = rects_.back();
        rects_.pop_back();
        size_t best = 0;
        int64_t bestGrowth = INT64_MAX;
        for (size_t i = 0; i < rects_.size(); ++i) {
            const int64_t growth = Area(Union(rects_[i], last)) - Area(rects_[i]);
            if (growth < bestGrowth) bestGrowth = growth, best = i;
        }
        rects_[best] = Union(rects_[best], last);
    }
}

void RectList::Subtract(const RECT& cut) {
    if (EmptyRect(cut)) return;
    std::vector<RECT> kept;
    kept.reserve(rects_.size());
    for (const RECT& e : rects_) Cut(e, cut, [&](const RECT& q) { kept.push_back(q); });
    rects_.swap(kept);
}

RectList RectList::Within(const RECT& r) const {
    RectList out;
    for (const RECT& e : rects_) {
        const RECT i = Intersection(e, r);
        if (!EmptyRect(i)) out.rects_.push_back(i);
    }
    return out;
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

bool SurfaceDamage::ChangesSince(uint64_t version, RectList* out) const {
    if (untracked_ || version < historyFrom_) return false;
    for (auto it = history_.rbegin(); it != history_.rend() && it->first > version; ++it) out->Add(it->second);
    return true;
}

void SurfaceDamage::Reset(Kind kind, const RECT& written, const RECT& bounds) {
    ++version_;
    Record(written);
    kind_ = untracked_ ? Kind::Unknown : kind;
    differs_.Clear();
    differs_.Add(bounds);
    differs_.Subtract(written);
}

void SurfaceDamage::PlanCopy(const RECT& dst, const SurfaceDamage& source, int dx, int dy, const RECT& bounds,
                             RectList* parts) {
    parts->Clear();
    if (EmptyRect(dst)) return;
    RectList changed;
    if (Enabled() && !untracked_ && kind_ == Kind::Copy && sourceId_ == source.id_ && dx_ == dx && dy_ == dy &&
        source.ChangesSince(sourceVersion_, &changed)) {
        // The source's changes, seen where they land here, and what was written here since.
        RectList differs;
        for (RECT r : changed.Rects()) {
            r = Intersection(RECT{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy}, bounds);
            differs.Add(r);
        }
        differs.Add(differs_);
        *parts = differs.Within(dst);
        differs.Subtract(dst);
        differs_ = std::move(differs);
        sourceVersion_ = source.version_;
        if (!parts->Empty()) {
            ++version_;
            for (const RECT& r : parts->Rects()) Record(r);
        }
        return;
    }
    parts->Add(dst);
    Reset(Kind::Copy, dst, bounds);
    sourceId_ = source.id_;
    sourceVersion_ = source.version_;
    dx_ = dx;
    dy_ = dy;
}

void SurfaceDamage::PlanFill(const RECT& dst, uint32_t colour, const RECT& bounds, RectList* parts) {
    parts->Clear();
    if (EmptyRect(dst)) return;
    if (Enabled() && !untracked_ && kind_ == Kind::Solid && colour_ == colour) {
        *parts = differs_.Within(dst);
        differs_.Subtract(dst);
        if (!parts->Empty()) {
            ++version_;
            for (const RECT& r : parts->Rects()) Record(r);
        }
        return;
    }
    parts->Add(dst);
    Reset(Kind::Solid, dst, bounds);
    colour_ = colour;
}
