#include "SaverHarness.h"

#include "image/TgdDecoder.h"

#include <gtest/gtest.h>


void StartSaverProcess() {
    // The surfaces' handles were an earlier platform's; a new process has none.
    backBufferDC.Detach();
    snapshotDC.Detach();
    backBufferBitmap.Detach();
    snapshotBitmap.Detach();
    firstCursorPosTaken = 0;
    firstCursorPos = POINT{};
    tgdDecoder = TgdDecoder{};
}

namespace {
// Every case of a program with the saver in it starts with the saver's objects as new.
class NewSaverProcess : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { StartSaverProcess(); }
};

const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new NewSaverProcess);
    return true;
}();
}  // namespace

SaverWindow* CreateSaver(const std::function<void(SaverWindow&)>& adjust) {
    StartSaverProcess();
    SaverWindow* window = new SaverWindow;
    if (adjust) adjust(*window);
    window->CreateFullScreen();
    if (AfxGetApp()) AfxGetApp()->m_pMainWnd = window;
    return window;
}

SaverRunResult RunLoop(uint64_t untilMs) {
    SaverRunResult result;
    MSG msg;
    // A guard event keeps the clock moving to the limit even when nothing else is due.
    headless::At(untilMs + 1, [] {});
    for (;;) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            result.ended = true;
            result.exitCode = (int)msg.wParam;
            result.endedAt = headless::Now();
            break;
        }
        if (msg.message == WM_TIMER) {
            ++result.ticks;
            result.tickTimes.push_back(headless::Now());
        }
        if (msg.message == WM_PAINT) ++result.paints;
        DispatchMessageA(&msg);
        if (headless::Now() > untilMs) break;
    }
    return result;
}
