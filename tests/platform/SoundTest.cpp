// The desktop back end's sound, played through SDL's disk audio driver into a file we read back.
#include "platform/posix/backend/sdl/sdl_sound.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string TempPath(const char* name) {
    const char* dir = getenv("XDG_RUNTIME_DIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((char)(v >> (8 * i)));
}

void Put16(std::string& out, unsigned v) {
    out.push_back((char)(v & 0xFF));
    out.push_back((char)(v >> 8));
}

// What a wave file's format chunk declares.
struct WaveFormat {
    unsigned rate = 22050;
    unsigned channels = 1;
    unsigned bits = 16;
    unsigned block = 0;  // 0: what the samples need
};

// A 16-bit PCM wave of the given samples (interleaved when there are several channels).
void WriteWave(const std::string& path, const std::vector<int16_t>& samples, WaveFormat f) {
    std::string data;
    for (int16_t s : samples) Put16(data, (uint16_t)s);
    unsigned block = f.block ? f.block : f.channels * f.bits / 8;
    std::string out = "RIFF";
    Put32(out, (uint32_t)(36 + data.size()));
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, f.channels);
    Put32(out, f.rate);
    Put32(out, f.rate * block);
    Put16(out, block);
    Put16(out, f.bits);
    out += "data";
    Put32(out, (uint32_t)data.size());
    out += data;
    std::ofstream(path, std::ios::binary) << out;
}

void WriteWave(const std::string& path, const std::vector<int16_t>& samples, int rate) {
    WaveFormat f;
    f.rate = (unsigned)rate;
    WriteWave(path, samples, f);
}

std::vector<int16_t> ReadSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (int16_t)((uint8_t)bytes[2 * i] | (uint16_t)((uint8_t)bytes[2 * i + 1] << 8));
    return samples;
}

// Where the sound begins: the device may write silence before it starts reading it.
size_t SoundStart(const std::vector<int16_t>& played) {
    size_t start = 0;
    while (start < played.size() && played[start] == 0) ++start;
    return start;
}

size_t SamplesPlayed(const std::string& path) {
    std::vector<int16_t> played = ReadSamples(path);
    return played.size() - SoundStart(played);
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        output = TempPath("disk-audio.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    }
    std::string output;
};

TEST_F(SoundTest, LoopRepeatsTheWaveWithoutAGapUntilStopped) {
    // 300 distinct samples, so any dropped or doubled stretch shows as a mismatch.
    std::vector<int16_t> pattern(300);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = (int16_t)(i * 97 - 14000);
    std::string wave = TempPath("loop.wav");
    WriteWave(wave, pattern, 22050);

    SdlSound sound;
    ASSERT_TRUE(sound.Play(wave, true, true));
    // The disk driver writes in real time; wait until the file holds several rounds.
    for (int i = 0; i < 500 && SamplesPlayed(output) < pattern.size() * 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(sound.Playing());
    EXPECT_TRUE(sound.Stop());
    EXPECT_FALSE(sound.Playing());

    std::vector<int16_t> played = ReadSamples(output);
    size_t start = SoundStart(played);
    ASSERT_GE(played.size() - start, pattern.size() * 4) << "the loop ran several times";
    for (size_t i = start; i < played.size(); ++i)
        ASSERT_EQ(played[i], pattern[(i - start) % pattern.size()]) << "at sample " << i;
}

TEST_F(SoundTest, MissingOrUnplayableFilesAreSilentAndStopStillSucceeds) {
    std::string garbage = TempPath("garbage.wav");
    std::ofstream(garbage, std::ios::binary) << "RIFF....WAVEnot a wave at all";
    SdlSound sound;
    EXPECT_TRUE(sound.Stop()) << "stopping succeeds when nothing plays";
    EXPECT_FALSE(sound.Play(TempPath("no-such.wav"), true, true));
    EXPECT_FALSE(sound.Play(garbage, true, true));
    EXPECT_FALSE(sound.Playing());
    EXPECT_TRUE(sound.Stop());
    // Silence keeps nothing of SDL's audio running (its device watch wakes ten times a second).
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(SoundTest, ADeviceThatCannotOpenIsSilenceWithNothingLeftRunning) {
    std::string wave = TempPath("any.wav");
    WriteWave(wave, std::vector<int16_t>(100, 500), 22050);
    // The disk driver's device is a file; a directory in its place cannot be opened.
    const std::string directory = TempPath("not-a-file");
    mkdir(directory.c_str(), 0700);
    setenv("SDL_DISKAUDIOFILE", directory.c_str(), 1);
    SdlSound sound;
    EXPECT_FALSE(sound.Play(wave, true, true));
    EXPECT_FALSE(sound.Playing());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // A device that opens later plays.
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    EXPECT_TRUE(sound.Play(wave, true, true));
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_TRUE(sound.Stop());
}

TEST_F(SoundTest, WithoutLoopTheWavePlaysOnceThenSilence) {
    std::vector<int16_t> pattern(200, 1234);
    std::string wave = TempPath("once.wav");
    WriteWave(wave, pattern, 22050);
    SdlSound sound;
    ASSERT_TRUE(sound.Play(wave, true, false));
    for (int i = 0; i < 500 && sound.Playing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(sound.Playing());
    sound.Stop();
    std::vector<int16_t> played = ReadSamples(output);
    size_t start = SoundStart(played);
    ASSERT_GE(played.size() - start, pattern.size());
    for (size_t i = start; i < played.size(); ++i)
        ASSERT_EQ(played[i], i - start < pattern.size() ? 1234 : 0) << i;
}

}  // namespace

namespace {

// A device opened at what such a file declares would need hours for one buffer, and stopping
// waits for the buffer: these are refused, and the ones a device plays sensibly stop at once.
TEST_F(SoundTest, WavesADeviceCannotPlaySensiblyAreRefusedAndPlayableOnesStop) {
    struct Case {
        const char* name;
        WaveFormat format;
        bool playable;
    } cases[] = {
        {"1 Hz", {1, 1, 16, 0}, false},
        {"7999 Hz", {7999, 1, 16, 0}, false},
        {"192001 Hz", {192001, 1, 16, 0}, false},
        {"4 GHz", {4000000000u, 1, 16, 0}, false},
        {"nine channels", {44100, 9, 16, 0}, false},
        {"255 channels", {44100, 255, 16, 0}, false},
        {"blocks of 64 kB", {44100, 1, 16, 65534}, false},
        {"blocks shorter than a frame", {44100, 2, 16, 2}, false},
        {"8 kHz", {8000, 1, 16, 0}, true},
        {"44.1 kHz stereo", {44100, 2, 16, 0}, true},
        {"192 kHz, eight channels", {192000, 8, 16, 0}, true},
    };
    for (const Case& c : cases) {
        std::string wave = TempPath("format.wav");
        WriteWave(wave, std::vector<int16_t>(c.format.channels * 800, 1000), c.format);
        SdlSound sound;
        EXPECT_EQ(sound.Play(wave, true, true), c.playable) << c.name;
        EXPECT_EQ(sound.Playing(), c.playable) << c.name;
        EXPECT_TRUE(sound.Stop()) << c.name;
        EXPECT_FALSE(sound.Playing()) << c.name;
    }
}

TEST_F(SoundTest, APipeOrADirectoryInTheTunesPlaceIsSilenceWithoutWaiting) {
    std::string fifo = TempPath("tune-fifo.wav");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string dir = TempPath("tune-dir.wav");
    mkdir(dir.c_str(), 0700);
    SdlSound sound;
    EXPECT_FALSE(sound.Play(fifo, true, true));
    EXPECT_FALSE(sound.Play(dir, true, true));
    EXPECT_FALSE(sound.Playing());
}

}  // namespace
