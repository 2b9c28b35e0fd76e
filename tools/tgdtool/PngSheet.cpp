// Sheets from a PNG with transparency.
#include "PngSheet.h"

#include "tools/colour/Quantize.h"

#include <string.h>

#include <algorithm>
#include <unordered_map>

namespace {

// Pixels at least half opaque belong to the character; the rest is background.
constexpr uint8_t kOpaque = 128;

uint32_t Key(Rgb c) { return (uint32_t)c.red << 16 | (uint32_t)c.green << 8 | c.blue; }

}  // namespace

bool ReadPngSheet(const std::string& path, PngSheetResult* result, std::string* error) {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!ReadRgbaPng(path, &rgba, &width, &height, &result->hasAlpha, error)) return false;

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
    result->anyOutside = anyOutside;

    // The outside must stay pure white, so white always has an entry of its own when there is
    // any outside; the inside colours share the rest.
    bool whiteInside = counts.count(Key(white)) != 0;
    size_t room = anyOutside && !whiteInside ? 255 : 256;
    std::vector<Rgb> palette;
    result->quantized = counts.size() > room;
    auto addColours = [&](const std::vector<uint32_t>& keys) {
        for (uint32_t key : keys) palette.push_back(Rgb{(uint8_t)(key >> 16), (uint8_t)(key >> 8), (uint8_t)key});
    };
    if (!result->quantized) {
        std::vector<uint32_t> keys;
        for (auto& entry : counts) keys.push_back(entry.first);
        std::sort(keys.begin(), keys.end());
        addColours(keys);
    } else if (whiteInside) {
        // White is kept exact; the other colours are reduced.
        counts.erase(Key(white));
        addColours(MedianCutPalette(counts, 255));
        palette.push_back(white);
    } else {
        addColours(MedianCutPalette(counts, (int)room));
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
