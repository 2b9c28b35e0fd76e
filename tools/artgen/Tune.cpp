#include "Tune.h"

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeat = 0.6;  // seconds: 100 beats a minute
constexpr int kBars = 8;

struct Note {
    double beat;
    int key;  // MIDI key number
    double loudness;
};

// The melody, in beats from the start of the loop.
const double kMelody[][2] = {
    // bar 1          bar 2
    {0, 76}, {1, 79}, {1.5, 81}, {2, 79}, {3, 76}, {4, 74}, {5, 76}, {5.5, 74}, {6, 72},
    // bar 3          bar 4
    {8, 69}, {9, 72}, {10, 74}, {11, 76}, {11.5, 79}, {12, 76}, {13.5, 74}, {14, 74},
    // bar 5          bar 6
    {16, 76}, {17, 79}, {17.5, 81}, {18, 84}, {19, 83}, {19.5, 81}, {20, 79}, {21, 76}, {21.5, 79}, {22, 81},
    // bar 7          bar 8
    {24, 79}, {25, 76}, {26, 74}, {26.5, 76}, {27, 72}, {28, 74}, {29.5, 72}, {30, 72}, {31, 67},
};

// Four chord tones per bar, low to high; an eighth-note arpeggio walks over them.
const int kChords[kBars][4] = {
    {48, 55, 60, 64}, {43, 50, 55, 59}, {45, 52, 57, 60}, {43, 50, 55, 62},
    {48, 55, 60, 64}, {41, 48, 53, 57}, {48, 55, 60, 64}, {43, 50, 55, 59},
};
const int kArpeggio[8] = {0, 1, 2, 3, 2, 1, 2, 1};

double Frequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// A music-box tine: a bright strike that settles into a round tone, then rings away. The
// envelope rises over a few milliseconds and has reached zero by the end of the note.
void Strike(std::vector<double>& out, int rate, double start, int key, double loudness) {
    const double f = Frequency(key);
    const double ring = std::clamp(2.4 - (key - 60) * 0.045, 0.6, 2.6);  // high tines ring shorter
    const double length = ring * 2.2, fade = 0.25, attack = 0.004;
    const size_t n = out.size();
    const long first = std::lround(start * rate), count = std::lround(length * rate);
    for (long i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / rate;
        double env = std::exp(-t / ring * 2.3);
        if (t < attack) env *= t / attack;
        if (t > length - fade) env *= 0.5 + 0.5 * std::cos(kPi * (t - (length - fade)) / fade);
        double v = std::sin(2 * kPi * f * t) + 0.30 * std::sin(4 * kPi * f * t) * std::exp(-t * 3.0) +
                   0.10 * std::sin(2 * kPi * f * 3.93 * t) * std::exp(-t * 14.0);
        out[static_cast<size_t>(first + i) % n] += loudness * env * v;
    }
}

}  // namespace

std::vector<std::int16_t> SynthesizeTune(int rate) {
    const size_t total = static_cast<size_t>(std::lround(kBars * 4 * kBeat * rate));
    std::vector<double> dry(total, 0.0);
    for (const auto& m : kMelody) Strike(dry, rate, m[0] * kBeat, static_cast<int>(m[1]), 0.55);
    for (int bar = 0; bar < kBars; ++bar)
        for (int k = 0; k < 8; ++k) {
            double beat = bar * 4 + k * 0.5;
            Strike(dry, rate, beat * kBeat, kChords[bar][kArpeggio[k]], k == 0 ? 0.30 : 0.20);
        }

    // A soft room: two echoes, wrapped around the loop like the notes themselves.
    const size_t d = static_cast<size_t>(0.23 * rate);
    std::vector<double> wet(total);
    double peak = 1e-9;
    for (size_t i = 0; i < total; ++i) {
        wet[i] = dry[i] + 0.22 * dry[(i + total - d) % total] + 0.09 * dry[(i + total - 2 * d) % total];
        peak = std::max(peak, std::fabs(wet[i]));
    }
    std::vector<std::int16_t> pcm(total);
    const double gain = 0.62 * 32767.0 / peak;
    for (size_t i = 0; i < total; ++i) pcm[i] = static_cast<std::int16_t>(std::lround(wet[i] * gain));
    return pcm;
}

}  // namespace artgen
