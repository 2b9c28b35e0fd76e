// Colour reduction: a palette of at most 256 colours chosen by median cut from a histogram (of a
// whole recording for the GIFs, of a painted sheet for tgdtool), and a nearest-colour mapping onto
// it. Pictures with no more colours than the palette holds keep their colours exactly.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <unordered_map>
#include <vector>

class ColourHistogram {
public:
    // Counts the pixels (0x00RRGGBB); runs of one colour are counted in one step.
    void Add(const uint32_t* pixels, size_t count);
    const std::unordered_map<uint32_t, uint64_t>& Counts() const { return counts_; }

private:
    std::unordered_map<uint32_t, uint64_t> counts_;
};

// At most maxColours colours. Boxes are weighted by the square root of their pixel counts, so a
// small sprite's colours are not all swallowed by a large background.
std::vector<uint32_t> MedianCutPalette(const std::unordered_map<uint32_t, uint64_t>& counts, int maxColours);

// Nearest palette entry (squared RGB distance), remembered per colour.
class PaletteMapper {
public:
    explicit PaletteMapper(std::vector<uint32_t> palette);
    uint8_t Index(uint32_t colour);
    const std::vector<uint32_t>& Palette() const { return palette_; }

private:
    std::vector<uint32_t> palette_;
    std::unordered_map<uint32_t, uint8_t> cache_;
};
