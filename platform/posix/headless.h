// The headless back end: a virtual screen, a virtual clock and scripted input, so whole saver
// runs go through the real message loop without a display and without sleeping.
#pragma once
#include "surface.h"
#include "win32/base.h"

#include <functional>
#include <string>
#include <vector>

namespace headless {

// Makes the headless back end the process's back end: a black screen of width x height, the
// pointer in its middle, the virtual clock at 0, the calendar time at `calendarTime`.
void Install(int width, int height, int64_t calendarTime = 0);

// The screen's pixels (0x00RRGGBB, top row first). Set a desktop picture here before the saver
// starts; read what it shows afterwards.
SurfaceView Screen();

uint64_t Now();
void SetCalendarTime(int64_t seconds);

// Runs `action` when the virtual clock reaches `atMs`; the message loop advances the clock to it.
void At(uint64_t atMs, std::function<void()> action);

struct SoundEvent {
    uint64_t at;
    std::string path;  // empty for the stop request
    DWORD flags;
    bool fileExists;
};
const std::vector<SoundEvent>& Sounds();
bool SoundPlaying();

bool PointerVisible();
int Presents();
// Whether a top-level window is shown, and which.
HWND ShownWindow();

}  // namespace headless
