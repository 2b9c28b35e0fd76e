#include "sdl_sound.h"

#include <alsa/asoundlib.h>
#include <string.h>

namespace {
// The ALSA library prints its own complaints on stderr (on a machine without a sound card, a
// dozen lines when SDL looks for a device). The saver reports nothing: a missing device is only
// silence.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

SdlSound::~SdlSound() {
    Stop();
    if (audioReady_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSound::Stop() {
    if (device_) {
        // Closing waits for the audio thread to leave the callback.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    samples_.clear();
    position_ = 0;
    return true;
}

bool SdlSound::Playing() {
    if (!device_) return false;
    SDL_LockAudioDevice(device_);
    bool playing = !finished_;
    SDL_UnlockAudioDevice(device_);
    return playing;
}

void SdlSound::Feed(void* self, Uint8* stream, int length) {
    auto* s = static_cast<SdlSound*>(self);
    size_t size = s->samples_.size();
    size_t done = 0;
    while (done < (size_t)length) {
        if (s->position_ >= size) {
            if (!s->loop_ || size == 0) {
                s->finished_ = true;
                memset(stream + done, s->silence_, (size_t)length - done);
                return;
            }
            s->position_ = 0;  // the loop restarts in the same buffer: no gap
        }
        size_t n = std::min(size - s->position_, (size_t)length - done);
        memcpy(stream + done, s->samples_.data() + s->position_, n);
        s->position_ += n;
        done += n;
    }
}

bool SdlSound::Play(const std::string& path, bool async, bool loop) {
    Stop();
    if (!audioReady_) {
        snd_lib_error_set_handler(QuietAlsa);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        audioReady_ = true;
    }
    SDL_AudioSpec fileSpec;
    Uint8* fileData = nullptr;
    Uint32 fileLength = 0;
    if (!SDL_LoadWAV(path.c_str(), &fileSpec, &fileData, &fileLength)) return false;

    SDL_AudioSpec want = fileSpec;
    want.samples = 2048;
    want.callback = &SdlSound::Feed;
    want.userdata = this;
    SDL_AudioSpec have;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (!device) {
        SDL_FreeWAV(fileData);
        return false;
    }
    // Convert the whole sound once to the device's format, so the callback only copies.
    SDL_AudioCVT cvt;
    int built = SDL_BuildAudioCVT(&cvt, fileSpec.format, fileSpec.channels, fileSpec.freq, have.format,
                                  have.channels, have.freq);
    if (built < 0) {
        SDL_FreeWAV(fileData);
        SDL_CloseAudioDevice(device);
        return false;
    }
    std::vector<Uint8> converted((size_t)fileLength * (size_t)(cvt.len_mult > 0 ? cvt.len_mult : 1));
    memcpy(converted.data(), fileData, fileLength);
    SDL_FreeWAV(fileData);
    cvt.buf = converted.data();
    cvt.len = (int)fileLength;
    if (built > 0 && SDL_ConvertAudio(&cvt) != 0) {
        SDL_CloseAudioDevice(device);
        return false;
    }
    converted.resize(built > 0 ? (size_t)cvt.len_cvt : (size_t)fileLength);
    // Whole sample frames only, so a loop never splits a frame.
    size_t frame = (size_t)(SDL_AUDIO_BITSIZE(have.format) / 8) * have.channels;
    if (frame) converted.resize(converted.size() - converted.size() % frame);
    if (converted.empty()) {
        SDL_CloseAudioDevice(device);
        return false;
    }

    samples_ = std::move(converted);
    position_ = 0;
    loop_ = loop;
    finished_ = false;
    silence_ = have.silence;
    device_ = device;
    SDL_PauseAudioDevice(device_, 0);
    if (!async) {
        while (Playing()) SDL_Delay(10);
        Stop();
    }
    return true;
}
