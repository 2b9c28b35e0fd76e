// The state of the Linux layer, all in one object: the back end, and each service's own state,
// which stays defined in the file that keeps it. Installing a back end makes the object afresh, so
// a process that runs one scene after another (a test program) starts each on a clean platform:
// no window, timer, message, GDI object, handle, guard or memory block of an earlier one survives.
//
// What the platform keeps per process or per thread stays so: the command line the process was
// started with (kernel.cpp), the last error and the run-time library's random generator
// (runtime.cpp), which the platform keeps per thread.
#pragma once
#include "backend.h"

#include <memory>

struct KernelState;   // kernel.cpp: handles, named guards, memory blocks
struct GdiState;      // gdi.cpp: GDI objects, stock objects, what of the screen was drawn
struct DialogState;   // user_dialog.cpp: the modal dialog
struct ControlState;  // user_control.cpp: the toolkit watching the controls
struct PathsState;    // paths.cpp: the Windows directory override, what was said about it
namespace posix_user {
struct UserState;  // user_window.cpp: classes, windows, queues, timers, pointer, focus, clipboard
}

// One service's state inside the platform state: made on first use by the file that defines it,
// destroyed with the platform state.
template <class T>
class StatePart {
public:
    T& Get() {
        if (!part_) part_ = Owned(new T, [](T* t) { delete t; });
        return *part_;
    }

private:
    using Owned = std::unique_ptr<T, void (*)(T*)>;
    Owned part_{nullptr, nullptr};
};

struct PlatformState {
    // Destroyed last: the other parts may refer to what it shows.
    std::unique_ptr<Backend> backend;
    StatePart<KernelState> kernel;
    StatePart<posix_user::UserState> user;
    StatePart<GdiState> gdi;
    StatePart<DialogState> dialog;
    StatePart<ControlState> controls;
    StatePart<PathsState> paths;
};

// The platform state of the process: the one made by the last InstallBackend, or, before any,
// one made on first use.
PlatformState& Platform();
