// The pieces damage tracking is built from: the region of pixels that may differ, and the row
// routines that report which part of a row they changed. A region may hold more than was added
// (whole tiles), never less, and never a pixel outside the bounds of what was added; a routine's result is that of the
// plain operation, and every pixel it changed lies inside the span it reports.
#include "platform/posix/gdi_damage.h"
#include "platform/posix/gdi_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr int kWidth = 150, kHeight = 90;

// The pixels a region's rectangles cover, each at most once.
std::vector<int> Coverage(const Region& region) {
    std::vector<int> covered(kWidth * kHeight, 0);
    for (const RECT& r : region.Rects()) {
        EXPECT_LT(r.left, r.right);
        EXPECT_LT(r.top, r.bottom);
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, kWidth);
        EXPECT_LE(r.bottom, kHeight);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) ++covered[y * kWidth + x];
    }
    return covered;
}

RECT RandomRect(std::mt19937& random) {
    std::uniform_int_distribution<int> xs(0, kWidth), ys(0, kHeight);
    int x0 = xs(random), x1 = xs(random), y0 = ys(random), y1 = ys(random);
    return RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST(DamageRegion, HoldsWhatWasAddedAndNothingOutsideItsRectangles) {
    std::mt19937 random(7);
    Region kept;  // takes each round's part in turn, over whatever the round before left in it
    for (int round = 0; round < 200; ++round) {
        Region region;
        // must: added and not cut since; may: inside the bounds of everything added.
        std::vector<char> must(kWidth * kHeight, 0), may(kWidth * kHeight, 0);
        RECT bounds = {kWidth, kHeight, 0, 0};
        for (int step = 0; step < 12; ++step) {
            const RECT r = RandomRect(random);
            const bool cut = random() % 3 == 0;
            if (cut) {
                region.Subtract(r);
            } else {
                region.Add(r);
                if (r.left < r.right && r.top < r.bottom)
                    bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                              std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
            }
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    if (!Inside(r, x, y)) continue;
                    must[y * kWidth + x] = !cut;
                }
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) may[y * kWidth + x] = Inside(bounds, x, y);
            const std::vector<int> covered = Coverage(region);
            bool anything = false;
            for (int i = 0; i < kWidth * kHeight; ++i) {
                ASSERT_LE(covered[i], 1) << "rectangles overlap at " << i % kWidth << "," << i / kWidth;
                ASSERT_TRUE(!must[i] || covered[i]) << "lost " << i % kWidth << "," << i / kWidth;
                ASSERT_TRUE(!covered[i] || may[i]) << "outside what was added " << i % kWidth << "," << i / kWidth;
                anything = anything || covered[i];
            }
            ASSERT_EQ(region.Empty(), !anything);
        }
        // Inside a rectangle: what the region holds there, and nothing outside it.
        const RECT clip = RandomRect(random);
        Region part;
        region.Within(clip, &part);
        const std::vector<int> whole = Coverage(region), inside = Coverage(part);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int i = y * kWidth + x;
                ASSERT_EQ(inside[i], Inside(clip, x, y) ? whole[i] : 0) << x << "," << y;
            }
        region.Within(clip, &kept);
        ASSERT_EQ(Coverage(kept), inside);
        // Cutting out everything that was added leaves nothing, whatever the tiles.
        region.Subtract(RECT{0, 0, kWidth, kHeight});
        EXPECT_TRUE(region.Empty());
        EXPECT_TRUE(region.Rects().empty());
    }
}

TEST(DamageRegion, CutsAtTheEdgeOfWhatWasAddedNotOfItsTiles) {
    // A surface whose size is no multiple of a tile: a copy of all of it leaves nothing behind.
    Region region;
    region.Add(RECT{0, 0, 101, 53});
    region.Add(RECT{3, 5, 17, 9});
    region.Subtract(RECT{0, 0, 101, 53});
    EXPECT_TRUE(region.Empty());

    // Another region joined in brings its pixels, and a cut of part of a tile keeps that tile.
    Region other;
    other.Add(RECT{40, 40, 45, 47});
    region.Add(other);
    region.Subtract(RECT{40, 40, 42, 47});
    ASSERT_FALSE(region.Empty());
    EXPECT_EQ(Coverage(region)[44 + 46 * kWidth], 1);
}

// A region keeps only the tile rows between the first and last it may hold: one emptied by a cut
// and used again elsewhere (higher, lower, by a rectangle or by another region) holds just
// what came after.
TEST(DamageRegion, EmptiedAndUsedAgainHoldsOnlyWhatCameAfter) {
    const RECT low = {10, 70, 30, 88}, high = {60, 2, 90, 9}, all = {0, 0, kWidth, kHeight};
    struct Case {
        const char* name;
        RECT first, second;
        bool joined;
    } cases[] = {{"higher", low, high, false},
                 {"lower", high, low, false},
                 {"higher, joined", low, high, true},
                 {"lower, joined", high, low, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Region region;
        region.Add(c.first);
        region.Add(RECT{0, 40, 8, 44});
        region.Subtract(all);
        ASSERT_TRUE(region.Empty());
        if (c.joined) {
            Region other;
            other.Add(c.second);
            region.Add(other);
        } else {
            region.Add(c.second);
        }
        const std::vector<int> covered = Coverage(region);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(covered[y * kWidth + x], Inside(c.second, x, y) ? 1 : 0) << x << "," << y;
    }
}

// The routines against the plain operation, on runs of every length up to a few blocks, with
// sources that are 0 in places (what Or skips) and white in places (what And keeps).
TEST(RowRoutines, GiveThePlainResultAndSpanEveryChange) {
    using Routine = RowSpan (*)(uint32_t*, const uint32_t*, int);
    struct Case {
        const char* name;
        Routine routine;
        uint32_t (*plain)(uint32_t, uint32_t);
    };
    const Case cases[] = {
        {"or", OrPixels, [](uint32_t d, uint32_t s) { return d | s; }},
        {"and", AndPixels, [](uint32_t d, uint32_t s) { return d & s; }},
        {"xor", XorPixels, [](uint32_t d, uint32_t s) { return d ^ s; }},
    };
    std::mt19937 random(11);
    const uint32_t kinds[] = {0, 0xFFFFFF, 0x123456, 0xFF000000};
    for (const Case& c : cases) {
        for (int n = 0; n <= 40; ++n) {
            for (int round = 0; round < 50; ++round) {
                std::vector<uint32_t> dst(n + 2), src(n);
                for (uint32_t& p : dst) p = random() % 4 == 0 ? 0xFFFFFF : (uint32_t)random();
                // Runs of one kind of source, the way a sprite's rows are made.
                for (int i = 0; i < n;) {
                    const uint32_t kind = kinds[random() % 4];
                    const int run = 1 + (int)(random() % 12);
                    for (int k = 0; k < run && i < n; ++k, ++i) src[i] = kind == 0x123456 ? (uint32_t)random() : kind;
                }
                std::vector<uint32_t> expected = dst;
                for (int i = 0; i < n; ++i) expected[i + 1] = c.plain(dst[i + 1], src[i]);
                const std::vector<uint32_t> before = dst;
                const RowSpan span = c.routine(dst.data() + 1, src.data(), n);
                ASSERT_EQ(dst, expected) << c.name << " n=" << n;
                ASSERT_GE(span.first, 0);
                ASSERT_LE(span.last, n);
                for (int i = 0; i < n; ++i) {
                    if (before[i + 1] == dst[i + 1]) continue;
                    ASSERT_TRUE(i >= span.first && i < span.last) << c.name << " n=" << n << " pixel " << i;
                }
                if (before == dst) {
                    ASSERT_TRUE(span.Empty()) << c.name << " n=" << n;
                }
            }
        }
    }
}

}  // namespace
