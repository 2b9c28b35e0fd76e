// Her tune: a little music-box melody over a soft arpeggio, eight bars that loop.
#pragma once

#include <cstdint>
#include <vector>

namespace artgen {

constexpr int kTuneRate = 22050;

// One whole loop of the tune, mono. Every note rings across the loop's end into its
// beginning, so playing it again and again has no seam.
std::vector<std::int16_t> SynthesizeTune(int rate = kTuneRate);

}  // namespace artgen
