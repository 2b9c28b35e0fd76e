// Looping wave playback over SDL2 audio, the sound service of the desktop back end.
#pragma once
#include <SDL.h>

#include <string>
#include <vector>

class SdlSound {
public:
    SdlSound() = default;
    ~SdlSound();
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    // Starts the PCM wave file at `path`, replacing what plays. With `loop` it repeats without a
    // gap until Stop. Without `async` the call returns when the sound has played once. False,
    // and silence, when the file is missing or cannot be played.
    bool Play(const std::string& path, bool async, bool loop);
    // Stops playback; when it returns the device no longer reads the sound. Always true.
    bool Stop();
    bool Playing();

private:
    // Play with SDL's audio ready: false, with nothing open, when the sound cannot play.
    bool Start(const std::string& path, bool async, bool loop);
    static void Feed(void* self, Uint8* stream, int length);

    SDL_AudioDeviceID device_ = 0;
    bool audioReady_ = false;
    std::vector<Uint8> samples_;  // in the device's format
    size_t position_ = 0;
    bool loop_ = false;
    bool finished_ = false;
    Uint8 silence_ = 0;
};
