#include "x11_restart.h"

#include "../../paths.h"

#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {
// Nothing this process opened may reach the next one: the daemon handed over only the standard
// streams, and an audio device or a second X connection left open would be held twice.
void CloseOnExec() {
#ifdef CLOSE_RANGE_CLOEXEC
    if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
    for (int fd = 3, top = (int)sysconf(_SC_OPEN_MAX); fd < top && fd < 65536; ++fd) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}
}  // namespace

void X11RunAgain(Display* display) {
    // The arguments as the process got them, each ended by a NUL.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<char*> argv;
    for (size_t at = 0; at < all.size(); at = all.find('\0', at) + 1) {
        argv.push_back(&all[at]);
        if (all.find('\0', at) == std::string::npos) break;
    }
    if (argv.empty()) {
        fprintf(stderr, "chibisaver: cannot start afresh at the window's new size: no arguments to start with\n");
        return;
    }
    argv.push_back(nullptr);
    // Whatever the server has not yet been sent is of no use to the next process; what it has been
    // sent is done by the time the connection closes.
    XFlush(display);
    CloseOnExec();
    // The program as it is on disk now: a package upgrade may have put a new file in its place
    // since it started, and the new size is as good a moment as any to become it. Only when no
    // program is there any more (it was removed) does this very one start again.
    std::string program = PosixExecutablePath();
    struct stat st;
    if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0)
        program = "/proc/self/exe";
    execve(program.c_str(), argv.data(), environ);
    if (program != "/proc/self/exe") execve("/proc/self/exe", argv.data(), environ);
    int error = errno;
    fprintf(stderr, "chibisaver: cannot start afresh at the window's new size: %s\n", strerror(error));
}
