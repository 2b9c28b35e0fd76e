/*
 * Turns a large set of 24-bit colours into a small palette and finds the nearest palette entry for
 * a colour. Counts from the histogram go to MedianCutPalette, which keeps frequent colours
 * exactly, sorts the others into boxes and averages each box into one colour. A PaletteMapper
 * built on that palette then answers lookups, remembering each answer. Channels are numbered 0 for
 * red, 1 for green and 2 for blue, and the top byte of a pixel is ignored both in counting and in
 * lookup.
 */
#include "Quantize.h"

#include <math.h>

#include <algorithm>

void ColourHistogram::Add(const uint32_t* pixels, size_t count) {
    size_t i = 0;
    while (i < count) {
        const uint32_t c = pixels[i] & 0xFFFFFF;
        size_t j = i + 1;
        while (j < count && (pixels[j] & 0xFFFFFF) == c) ++j;
        // A new colour starts at zero. A run from i = 3 that ends before j = 8 adds 5 with one
        // hash lookup.
        counts_[c] += j - i;
        i = j;
    }
}

namespace {

struct Entry {
    uint32_t colour;
    double weight;
};

// Channel 1 of 0x123456 is shifted by 8 and masked, giving 0x34.
inline int Channel(uint32_t colour, int channel) { return (int)(colour >> (16 - 8 * channel)) & 0xFF; }

struct Box {
    size_t begin, end;  // entries [begin, end)
    int widest = 0;     // channel with the largest range
    int range = 0;
    double weight = 0;
};

// Has to run again whenever a box's bounds change, since range and weight decide which box is
// split next.
void Measure(const std::vector<Entry>& entries, Box* box) {
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    box->weight = 0;
    for (size_t i = box->begin; i < box->end; ++i) {
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], Channel(entries[i].colour, c));
            hi[c] = std::max(hi[c], Channel(entries[i].colour, c));
        }
        box->weight += entries[i].weight;
    }
    // Starting at -1 lets red win when all ranges are zero, and ties go to the lower channel. An
    // empty box has -255 in each channel and so stays at -1.
    box->range = -1;
    for (int c = 0; c < 3; ++c)
        if (hi[c] - lo[c] > box->range) box->range = hi[c] - lo[c], box->widest = c;
}

}  // namespace

std::vector<uint32_t> MedianCutPalette(const std::unordered_map<uint32_t, uint64_t>& counts, int maxColours) {
    std::vector<uint32_t> palette;
    if (counts.empty()) return {0};
    if ((int)counts.size() <= maxColours) {
        for (auto& kv : counts) palette.push_back(kv.first);
        std::sort(palette.begin(), palette.end());
        return palette;
    }
    // Flat colours (the sprites', a plain desktop's) cover many pixels each: the most frequent of
    // them, up to half the palette, are kept exactly; median cut shares the rest among the others.
    std::vector<std::pair<uint64_t, uint32_t>> byCount;
    uint64_t total = 0;
    for (auto& kv : counts) byCount.push_back({kv.second, kv.first}), total += kv.second;
    std::sort(byCount.begin(), byCount.end(), [](const std::pair<uint64_t, uint32_t>& a, const std::pair<uint64_t, uint32_t>& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // A colour is kept exactly when it holds at least one pixel in 2000: of 1,000,000 pixels, 500
    // are enough. With 256 colours allowed, at most 128 are kept this way.
    size_t exact = 0;
    while (exact < byCount.size() && (int)exact < maxColours / 2 && byCount[exact].first * 2000 >= total) ++exact;
    for (size_t i = 0; i < exact; ++i) palette.push_back(byCount[i].second);
    maxColours -= (int)exact;
    std::vector<Entry> entries;
    entries.reserve(byCount.size() - exact);
    // The root flattens large counts: 10,000 pixels weigh 100 and 100 pixels weigh 10, a ratio of
    // 10 rather than 100.
    for (size_t i = exact; i < byCount.size(); ++i) entries.push_back({byCount[i].second, sqrt((double)byCount[i].first)});
    // A fixed order first, so the palette does not depend on the hash table's.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.colour < b.colour; });
    std::vector<Box> boxes(1);
    boxes[0].begin = 0;
    boxes[0].end = entries.size();
    Measure(entries, &boxes[0]);
    while ((int)boxes.size() < maxColours) {
        // Split the box whose spread, weighted by its pixels, is largest.
        int best = -1;
        double score = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            // A single entry, or a box without spread, cannot be divided further.
            if (boxes[i].end - boxes[i].begin < 2 || boxes[i].range <= 0) continue;
            double s = boxes[i].range * sqrt(boxes[i].weight);
            if (best < 0 || s > score) best = (int)i, score = s;
        }
        if (best < 0) break;
        Box box = boxes[(size_t)best];
        const int c = box.widest;
        // Only this box's slice is reordered, so the bounds of the other boxes stay valid.
        std::sort(entries.begin() + (ptrdiff_t)box.begin, entries.begin() + (ptrdiff_t)box.end,
                  [c](const Entry& a, const Entry& b) {
                      int ca = Channel(a.colour, c), cb = Channel(b.colour, c);
                      return ca != cb ? ca < cb : a.colour < b.colour;
                  });
        // The weighted median, keeping at least one entry on each side.
        double half = box.weight / 2, sum = 0;
        size_t cut = box.begin + 1;
        // Stopping before the last entry keeps the right side filled. Weights 1, 1, 1, 5 never
        // reach the half of 4 here, so the cut falls before the last entry.
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            sum += entries[i].weight;
            cut = i + 1;
            if (sum >= half) break;
        }
        Box left{box.begin, cut}, right{cut, box.end};
        Measure(entries, &left);
        Measure(entries, &right);
        boxes[(size_t)best] = left;
        boxes.push_back(right);
    }
    for (const Box& b : boxes) {
        double sum[3] = {0, 0, 0};
        for (size_t i = b.begin; i < b.end; ++i)
            for (int c = 0; c < 3; ++c) sum[c] += Channel(entries[i].colour, c) * entries[i].weight;
        uint32_t colour = 0;
        // The weighted mean of each channel, rounded to the nearest integer and packed red first.
        for (int c = 0; c < 3; ++c) colour = colour << 8 | (uint32_t)std::min(255.0, floor(sum[c] / b.weight + 0.5));
        palette.push_back(colour);
    }
    return palette;
}

PaletteMapper::PaletteMapper(std::vector<uint32_t> palette) : palette_(std::move(palette)) {
    if (palette_.empty()) palette_.push_back(0);
    // Index returns a byte, so entries past 255 could not be addressed.
    if (palette_.size() > 256) palette_.resize(256);
}

uint8_t PaletteMapper::Index(uint32_t colour) {
    colour &= 0xFFFFFF;
    auto it = cache_.find(colour);
    if (it != cache_.end()) return it->second;
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < palette_.size(); ++i) {
        int64_t d = 0;
        for (int c = 0; c < 3; ++c) {
            int64_t delta = Channel(colour, c) - Channel(palette_[i], c);
            d += delta * delta;
        }
        // The strict comparison gives ties to the lowest index. Remembering the result is sound
        // because the palette does not change after construction.
        if (d < bestDistance) bestDistance = d, best = (int)i;
    }
    cache_.emplace(colour, (uint8_t)best);
    return (uint8_t)best;
}
