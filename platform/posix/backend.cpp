#include "backend.h"

#include "state.h"
#include "user_dialog.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {
// Never destroyed: at exit the kernel closes what it holds (and so drops the named guard's lock),
// and nothing runs into display libraries that are ending themselves.
PlatformState*& State() {
    static PlatformState* state = nullptr;
    return state;
}

std::unique_ptr<Backend>& Current() { return Platform().backend; }

// Set by the programs that link the desktop back ends; the others only ever run headless.
DesktopBackendFactory desktopFactory = nullptr;
DialogPresenter* desktopDialogs = nullptr;

// The dialogs of a program that has no display to show them on.
class NoDialogs : public DialogPresenter {
public:
    bool Screen(int*, int*, std::string* whyNot) override {
        if (whyNot) *whyNot = "this program has no desktop back end";
        return false;
    }
    DialogBaseUnits BaseUnits(const char*, int) override { return DialogBaseUnits{}; }
    bool Run(HWND, const DialogTemplate&, HWND, std::string* whyNot) override { return Screen(nullptr, nullptr, whyNot); }
};
}  // namespace

void RegisterDesktopBackend(DesktopBackendFactory factory, DialogPresenter& dialogs) {
    desktopFactory = factory;
    desktopDialogs = &dialogs;
}

DialogPresenter* DesktopDialogs() { return desktopDialogs; }

namespace {
DialogPresenter& DesktopOrNone() {
    static NoDialogs none;
    return desktopDialogs ? *desktopDialogs : none;
}
}  // namespace

DialogPresenter& Backend::Dialogs() { return DesktopOrNone(); }

DialogPresenter& CurrentDialogs() {
    // A dialog opens no saver screen: before any back end, the desktop's toolkit shows it alone.
    return HaveBackend() ? CurrentBackend().Dialogs() : DesktopOrNone();
}

PlatformState& Platform() {
    PlatformState*& state = State();
    if (!state) state = new PlatformState;
    return *state;
}

int64_t Backend::CalendarTime() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

BOOL Backend::PlaySound(const std::string&, DWORD) { return FALSE; }
BOOL Backend::StopSound() { return TRUE; }

bool HaveBackend() { return Current() != nullptr; }

void InstallBackend(std::unique_ptr<Backend> backend) {
    // The new platform is in place before the old one ends, so whatever the old one's end calls
    // finds a whole platform.
    std::unique_ptr<PlatformState> old(State());
    State() = new PlatformState;
    State()->backend = std::move(backend);
    old.reset();
}

Backend& CurrentBackend() {
    auto& current = Current();
    if (!current) {
        std::string why = "this program has no desktop back end";
        if (desktopFactory) current = desktopFactory(&why);
        if (!current) {
            fprintf(stderr, "chibisaver: cannot show the saver: %s\n", why.c_str());
            exit(1);
        }
    }
    return *current;
}
