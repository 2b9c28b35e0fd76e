// Arbitrary command lines through what the program does with one: the split into arguments, the
// tail after the program name, and the mode chosen by the real application object over the
// headless back end. Arguments passed as a process's argv come back from the command line the
// platform builds of them.
#include "ProfileFileFuzz.h"
#include "app/SaverApp.h"
#include "platform/posix/headless.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <string>
#include <vector>

void PosixProcessStart(int argc, char** argv);

namespace {

constexpr int kMaxArguments = 16;

void CheckArgumentsComeBack(const std::vector<std::string>& arguments) {
    std::vector<std::string> storage = arguments;
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(&a[0]);
    PosixProcessStart((int)argv.size(), argv.data());
    std::string back[kMaxArguments];
    int n = AfxSplitCommandLine(GetCommandLineA(), back, kMaxArguments);
    if (n != (int)arguments.size()) abort();
    // The program name follows simpler rules of its own; the arguments come back as they were.
    for (int i = 1; i < n; ++i)
        if (back[i] != arguments[(size_t)i]) abort();
}

void ChooseMode(const std::string& line) {
    static std::string args[kMaxArguments];
    static char* argv[kMaxArguments];
    int argc = AfxSplitCommandLine(line.c_str(), args, kMaxArguments);
    if (argc > kMaxArguments) argc = kMaxArguments;
    for (int i = 0; i < argc; ++i) argv[i] = &args[i][0];
    AfxSetArguments(argc, argv);
    SaverApp app;
    app.SetUpFromCommandLine(nullptr, line.c_str(), SW_SHOW);
    BOOL result = app.InitInstance();
    if (app.settingsGuard) CloseHandle(app.settingsGuard);
    if (app.m_pMainWnd) {
        if (!result) abort();
        app.m_pMainWnd->DestroyWindow();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The settings and the guard in a directory of the fuzzer's own.
    std::string dir = fuzz::MakeFuzzDirectory();
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::string> arguments = {"saver.scr"};
    int count = in.ConsumeIntegralInRange<int>(0, kMaxArguments - 1);
    for (int i = 0; i < count; ++i) arguments.push_back(in.ConsumeRandomLengthString(24).c_str());
    CheckArgumentsComeBack(arguments);

    headless::Install(64, 48, 1);
    ChooseMode(in.ConsumeRemainingBytesAsString().c_str());
    return 0;
}
