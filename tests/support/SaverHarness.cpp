#include "SaverHarness.h"

#include "image/TgdDecoder.h"

#include <string.h>

void StartSaverProcess() {
    // The surfaces' handles were an earlier platform's; a new process has none.
    backBufferDC.Detach();
    snapshotDC.Detach();
    backBufferBitmap.Detach();
    snapshotBitmap.Detach();
    firstCursorPosTaken = 0;
    firstCursorPos = POINT{};
    memset(&tgdDecoder, 0, sizeof tgdDecoder);
}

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
