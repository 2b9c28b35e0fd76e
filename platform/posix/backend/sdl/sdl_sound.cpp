#include "sdl_sound.h"

#include "../../paths.h"

#include <alsa/asoundlib.h>
#include <stdlib.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// No tune comes near this; a larger file is not read.
constexpr off_t kLargestWaveFile = 64 << 20;

// The file's bytes. Only a regular file, opened without blocking: a pipe in the tune's place must
// not hang the start of the saver.
bool ReadWaveFile(const std::string& path, std::vector<Uint8>* bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestWaveFile;
    if (ok) bytes->resize((size_t)st.st_size);
    size_t got = 0;
    while (ok && got < bytes->size()) {
        ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fd);
    bytes->resize(got);
    return ok;
}

unsigned Little(const Uint8* at, int size) {
    unsigned value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// Whether the wave's format is one a device plays sensibly: a rate from 8 to 192 kHz, one to
// eight channels, and blocks the size its samples need. A device opened at what such a file
// declares (1 Hz, say) would take hours for one buffer, and stopping waits for the buffer.
bool PlayableFormat(const std::vector<Uint8>& file) {
    if (file.size() < 12 || memcmp(file.data(), "RIFF", 4) != 0 || memcmp(file.data() + 8, "WAVE", 4) != 0)
        return false;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        size_t size = Little(&file[at + 4], 4);
        if (memcmp(&file[at], "fmt ", 4) != 0) {
            at += 8 + size + (size & 1);
            continue;
        }
        if (size < 16 || at + 8 + 16 > file.size()) return false;
        const Uint8* fmt = &file[at + 8];
        unsigned tag = Little(fmt, 2), channels = Little(fmt + 2, 2), rate = Little(fmt + 4, 4);
        unsigned block = Little(fmt + 12, 2), bits = Little(fmt + 14, 2);
        if (rate < 8000 || rate > 192000 || channels < 1 || channels > 8 || block == 0) return false;
        // Plain samples fill their blocks exactly; compressed ones come in blocks of a few kB.
        bool plain = tag == 1 || tag == 3 || tag == 6 || tag == 7 || tag == 0xFFFE;
        if (plain) return bits >= 8 && bits <= 64 && block == channels * ((bits + 7) / 8);
        return block <= 4096 * channels;
    }
    return false;
}

// About twenty milliseconds of sample frames, a power of two: how long the device's thread may
// take to notice that the tune stops.
Uint16 BufferFrames(int rate) {
    Uint16 frames = 128;
    while (frames < 4096 && frames * 2 <= rate / 50) frames = (Uint16)(frames * 2);
    return frames;
}

// The ALSA library prints its own complaints on stderr (on a machine without a sound card, a
// dozen lines when SDL looks for a device). The saver reports nothing: a missing device is only
// silence.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// SDL's audio start connects to the session bus. Without DBUS_SESSION_BUS_ADDRESS (a daemon's
// filtered environment) and without the user's own bus in the runtime directory, the bus library
// would launch a bus of its own for the X display (dbus-launch), and that one outlives the saver
// for as long as the display lives. The sound needs no bus: an address of no known kind makes the
// connection fail at once, and SDL plays on without it. The process keeps it, so a new start at
// another size (which inherits the environment) finds it too.
void KeepOffAnyNewSessionBus() {
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_uid == geteuid())
        return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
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
        // The sound servers' sockets lie in the runtime directory, which a daemon's filtered
        // environment (MATE's, Xfce's) leaves unnamed: name it, where it is the user's own.
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) {
            std::string found = PosixRuntimeDirectory();
            if (!found.empty()) setenv("XDG_RUNTIME_DIR", found.c_str(), 1);
        }
        KeepOffAnyNewSessionBus();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        audioReady_ = true;
    }
    if (Start(path, async, loop)) return true;
    // Silence: SDL's audio goes too, with the thread it keeps to look for new devices (it wakes
    // ten times a second for as long as the saver runs).
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioReady_ = false;
    return false;
}

bool SdlSound::Start(const std::string& path, bool async, bool loop) {
    std::vector<Uint8> file;
    if (!ReadWaveFile(path, &file) || !PlayableFormat(file)) return false;
    SDL_AudioSpec fileSpec;
    Uint8* fileData = nullptr;
    Uint32 fileLength = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(file.data(), (int)file.size()), 1, &fileSpec, &fileData, &fileLength))
        return false;
    file = std::vector<Uint8>();

    SDL_AudioSpec want = fileSpec;
    want.samples = BufferFrames(fileSpec.freq);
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
