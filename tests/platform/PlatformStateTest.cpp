// Installing a back end makes the platform afresh: nothing of the earlier one survives, and a
// named guard it held is free again. What the process keeps from its start (the command line)
// stays.
#include "platform/framework/afx.h"
#include "platform/posix/headless.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

void PosixProcessStart(int argc, char** argv);

namespace {

HWND MakeWindow(const char* cls) {
    return CreateWindowExA(0, cls, "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Whether another process, on a platform of its own, finds the guard.
bool AnotherProcessFinds(const char* name) {
    pid_t child = fork();
    if (child == 0) {
        headless::Install(16, 16);
        _exit(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(PlatformState, AFreshPlatformHasNoWindowClassTimerMessageOrBlockOfTheEarlierOne) {
    static std::string args[2] = {"chibisaver", "/s"};
    static char* argv[2] = {&args[0][0], &args[1][0]};
    PosixProcessStart(2, argv);
    headless::Install(200, 150);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Earlier";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND earlier = MakeWindow("Earlier");
    ASSERT_NE(earlier, nullptr);
    SetTimer(earlier, 1, 10, nullptr);
    PostMessageA(earlier, WM_USER, 0, 0);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_EQ(GlobalSize(block), 16u);
    headless::At(50, [] {});

    headless::Install(300, 200);
    EXPECT_FALSE(IsWindow(earlier));
    WNDCLASSA found{};
    EXPECT_FALSE(GetClassInfoA(nullptr, "Earlier", &found));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(headless::Now(), 0u);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 300);
    EXPECT_STREQ(GetCommandLineA(), "chibisaver /s");

    // The class can be registered again, and a new window never has an earlier window's handle.
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND fresh = MakeWindow("Earlier");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, earlier);
}

TEST(PlatformState, AGuardIsFreeOnceThePlatformThatHeldItEnds) {
    headless::Install(16, 16);
    HANDLE guard = CreateMutexA(nullptr, FALSE, "platform-state");
    ASSERT_NE(guard, nullptr);
    ASSERT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    EXPECT_TRUE(AnotherProcessFinds("platform-state"));

    headless::Install(16, 16);
    EXPECT_FALSE(AnotherProcessFinds("platform-state"));
    // This process takes it anew, as the first to ask.
    HANDLE again = CreateMutexA(nullptr, FALSE, "platform-state");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    EXPECT_TRUE(AnotherProcessFinds("platform-state"));
    CloseHandle(again);
}

// A Linux path may hold what no Windows file name does (a quote, a newline, a control character):
// the command line written from argv still gives the tail and the arguments Windows would.
TEST(PlatformState, AProgramNameOfAnyBytesLeavesTheTailAsWindowsWouldFindIt) {
    const char* names[] = {"/opt/chibi\"saver/chibisaver", "/opt/chibi\nsaver", "chibi\x01saver", "chibi\x1f",
                           "\"", "/a b/c", "", "\tchibisaver\"", "chibisaver"};
    for (const char* name : names) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        std::string args[2] = {name, "/s"};
        char* argv[2] = {&args[0][0], &args[1][0]};
        PosixProcessStart(2, argv);
        EXPECT_STREQ(AfxCommandLineTail(GetCommandLineA()), "/s");
        std::string split[3];
        ASSERT_EQ(AfxSplitCommandLine(GetCommandLineA(), split, 3), 2);
        EXPECT_EQ(split[1], "/s");
    }
}
