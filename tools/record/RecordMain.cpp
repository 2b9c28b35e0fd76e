// chibisaver-record: the saver in virtual time, for tests, recordings and people who make their
// own characters.
#include "Recorder.h"

#include "platform/framework/afx.h"

class RecorderApp : public CWinApp {
public:
    BOOL InitInstance() override {
        result_ = RunRecorder(AfxGetArgc(), AfxGetArgv());
        return FALSE;
    }
    int ExitInstance() override { return result_; }

private:
    int result_ = 0;
};

RecorderApp theRecorder;
