// The general full-screen saver window: it creates itself over the whole screen, ends the saver on
// input, keeps the pointer hidden, and deletes itself when its window is gone.
#pragma once
#include "../platform/framework/afx.h"

// Where the first pointer message (or deactivation) found the pointer, once per process. Never
// updated afterwards: every distance is measured from it.
extern int firstCursorPosTaken;
extern POINT firstCursorPos;

class SaverWindowBase : public CWnd {
public:
    ~SaverWindowBase() override;
    DECLARE_MESSAGE_MAP()
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    void CreateFullScreen();

protected:
    // Stops the sound and, when that succeeds, asks the window to close.
    void ApplyCloseRule();
    // Records the first pointer position, or ends the saver once the pointer is more than 3 pixels
    // (|dx| + |dy|) away from it.
    void ApplyPointerDistanceRule();
    // Moves the pointer one pixel up and to the side on a button press.
    void NudgePointer();
};
