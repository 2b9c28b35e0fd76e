// Whole saver runs on the headless back end, through the real message loop in virtual time.
#pragma once
#include "platform/framework/afx.h"
#include "platform/posix/headless.h"
#include "platform/posix/user_input.h"
#include "saver/SaverWindow.h"

#include <functional>
#include <vector>

// A stand-in application object for tests, named like the saver so that its settings file is
// the saver's.
class TestApp : public CWinApp {
public:
    TestApp() { SetUpFromCommandLine(nullptr, "chibisaver /s", SW_SHOW); }
};

struct SaverRunResult {
    bool ended = false;    // the loop ended on a quit request
    int exitCode = -1;     // its code
    uint64_t endedAt = 0;  // virtual time of the end
    int ticks = 0;
    int paints = 0;
    std::vector<uint64_t> tickTimes;  // virtual time of each timer message
};

// Makes the saver's process-wide objects (its surfaces, the pointer it measures from, the sheet
// decoder's ring) what they are when a process starts. Every test case of a program that links
// the harness starts so; a case that makes the platform afresh to run the saver again calls it
// through CreateSaver.
void StartSaverProcess();

// Makes the saver window on the current headless screen, as a new saver process would. `adjust` may change the window's
// settings members after construction, before the window is created.
SaverWindow* CreateSaver(const std::function<void(SaverWindow&)>& adjust = nullptr);

// Runs the message loop until the quit request or until the virtual clock passes `untilMs`.
SaverRunResult RunLoop(uint64_t untilMs);
