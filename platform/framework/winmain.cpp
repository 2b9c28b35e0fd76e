// The process entry point of every program built on the framework.
#include "afx.h"

#include <stdlib.h>

#ifdef _WIN32
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    AfxSetArguments(__argc, __argv);
    return AfxWinMain(instance, GetCommandLineA(), showCommand);
}
#else
// End the process after printing the version when the command line is `--version`, and, in the
// programs that show the saver, the usage when it is `--help` or `-h`.
void PosixAnswerVersionRequest(int argc, char** argv);
void PosixAnswerHelpRequest(int argc, char** argv);
void PosixProcessStart(int argc, char** argv);

int main(int argc, char** argv) {
    PosixAnswerVersionRequest(argc, argv);
    PosixAnswerHelpRequest(argc, argv);
    PosixProcessStart(argc, argv);
    AfxSetArguments(argc, argv);
    int code = AfxWinMain(GetModuleHandleA(nullptr), GetCommandLineA(), SW_SHOWNORMAL);
#ifdef __EMSCRIPTEN__
    // In the browser, a main that has yielded to the page returns to no one: the run ends here.
    exit(code);
#endif
    return code;
}
#endif
