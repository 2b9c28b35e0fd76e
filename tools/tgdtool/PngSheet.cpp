// Sheets from a PNG with transparency.
#include "PngSheet.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

// Pixels at least half opaque belong to the character; the rest is background.
constexpr uint8_t kOpaque = 128;

uint32_t Key(Rgb c) { return (uint32_t)c.red << 16 | (uint32_t)c.green << 8 | c.blue; }

struct Box {
    size_t begin, end;  // a range of the colour list
    uint64_t weight;
};

int Channel(const Rgb& c, int axis) { return axis == 0 ? c.red : axis == 1 ? c.green : c.blue; }

}  // namespace

std::vector<Rgb> MedianCut(const std::vector<std::pair<Rgb, uint64_t>>& input, size_t limit) {
    std::vector<std::pair<Rgb, uint64_t>> colours = input;
    std::vector<Box> boxes;
    if (colours.empty() || limit == 0) return {};
    uint64_t total = 0;
    for (auto& c : colours) total += c.second;
    boxes.push_back({0, colours.size(), total});
    auto range = [&](const Box& b, int* axis) {
        int best = -1;
        for (int a = 0; a < 3; ++a) {
            int lo = 255, hi = 0;
            for (size_t i = b.begin; i < b.end; ++i) {
                lo = std::min(lo, Channel(colours[i].first, a));
                hi = std::max(hi, Channel(colours[i].first, a));
            }
            if (hi - lo > best) {
                best = hi - lo;
                *axis = a;
            }
        }
        return best;
    };
    while (boxes.size() < limit) {
        // Split the box whose spread, weighted by how many pixels it covers, is largest.
        size_t pick = boxes.size();
        double pickScore = 0;
        int pickAxis = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].end - boxes[i].begin < 2) continue;
            int axis = 0;
            double score = (double)range(boxes[i], &axis) * (double)boxes[i].weight;
            if (pick == boxes.size() || score > pickScore) {
                pick = i;
                pickScore = score;
                pickAxis = axis;
            }
        }
        if (pick == boxes.size()) break;
        Box b = boxes[pick];
        std::sort(colours.begin() + (long)b.begin, colours.begin() + (long)b.end,
                  [&](const auto& x, const auto& y) { return Channel(x.first, pickAxis) < Channel(y.first, pickAxis); });
        // The weighted median, keeping at least one colour on each side.
        uint64_t half = b.weight / 2, seen = 0;
        size_t cut = b.begin + 1;
        for (size_t i = b.begin; i < b.end - 1; ++i) {
            seen += colours[i].second;
            cut = i + 1;
            if (seen >= half) break;
        }
        uint64_t left = 0;
        for (size_t i = b.begin; i < cut; ++i) left += colours[i].second;
        boxes[pick] = {b.begin, cut, left};
        boxes.push_back({cut, b.end, b.weight - left});
    }
    std::vector<Rgb> palette;
    for (const Box& b : boxes) {
        uint64_t r = 0, g = 0, bl = 0, w = 0;
        for (size_t i = b.begin; i < b.end; ++i) {
            const auto& [c, n] = colours[i];
            r += c.red * n;
            g += c.green * n;
            bl += c.blue * n;
            w += n;
        }
        if (w == 0) w = 1;
        palette.push_back(Rgb{(uint8_t)((r + w / 2) / w), (uint8_t)((g + w / 2) / w), (uint8_t)((bl + w / 2) / w)});
    }
    return palette;
}

bool ReadPngSheet(const std::string& path, PngSheetResult* result, std::string* error) {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!ReadRgbaPng(path, &rgba, &width, &height, error)) return false;

    const Rgb white{255, 255, 255};
    std::vector<Rgb> pixels((size_t)width * height);
    std::vector<uint8_t> inside((size_t)width * height);
    std::unordered_map<uint32_t, uint64_t> counts;
    bool anyOutside = false;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = &rgba[4 * i];
        inside[i] = p[3] >= kOpaque;
        pixels[i] = inside[i] ? Rgb{p[0], p[1], p[2]} : white;
        if (inside[i]) ++counts[Key(pixels[i])];
        else anyOutside = true;
    }
    result->sourceColours = counts.size();

    // The outside must stay pure white, so white always has an entry of its own when there is
    // any outside; the inside colours share the rest.
    bool whiteInside = counts.count(Key(white)) != 0;
    size_t room = anyOutside && !whiteInside ? 255 : 256;
    std::vector<std::pair<Rgb, uint64_t>> list;
    for (auto& [key, n] : counts) list.push_back({Rgb{(uint8_t)(key >> 16), (uint8_t)(key >> 8), (uint8_t)key}, n});
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return Key(a.first) < Key(b.first); });
    std::vector<Rgb> palette;
    result->quantized = list.size() > room;
    if (!result->quantized) {
        for (auto& c : list) palette.push_back(c.first);
    } else {
        if (whiteInside) {
            // White is kept exact; the other colours are reduced.
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.first == white; }), list.end());
            palette = MedianCut(list, 255);
            palette.push_back(white);
        } else {
            palette = MedianCut(list, room);
        }
    }
    if (anyOutside && std::find(palette.begin(), palette.end(), white) == palette.end()) palette.push_back(white);

    std::unordered_map<uint32_t, uint8_t> nearest;
    auto indexOf = [&](Rgb c) {
        auto it = nearest.find(Key(c));
        if (it != nearest.end()) return it->second;
        size_t best = 0;
        long bestDistance = -1;
        for (size_t k = 0; k < palette.size(); ++k) {
            long dr = palette[k].red - c.red, dg = palette[k].green - c.green, db = palette[k].blue - c.blue;
            long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        nearest.emplace(Key(c), (uint8_t)best);
        return (uint8_t)best;
    };

    SheetImage& image = result->image;
    SheetImage& mask = result->mask;
    image.width = mask.width = width;
    image.height = mask.height = height;
    image.colours = palette;
    mask.colours = {Rgb{0, 0, 0}, white};
    image.pixels.resize(pixels.size());
    mask.pixels.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Outside pixels are white exactly: white is in the palette, so its nearest entry is itself.
        image.pixels[i] = indexOf(pixels[i]);
        mask.pixels[i] = inside[i] ? 1 : 0;
    }
    return true;
}
