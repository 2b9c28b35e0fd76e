#include "backend.h"

#include "gdi_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {
std::unique_ptr<Backend>& Current() {
    static auto* backend = new std::unique_ptr<Backend>;
    return *backend;
}

// Set by the programs that link the desktop back ends; the others only ever run headless.
DesktopBackendFactory desktopFactory = nullptr;
}  // namespace

void RegisterDesktopBackend(DesktopBackendFactory factory) { desktopFactory = factory; }

int64_t Backend::CalendarTime() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

BOOL Backend::PlaySound(const std::string&, DWORD) { return FALSE; }
BOOL Backend::StopSound() { return TRUE; }

bool HaveBackend() { return Current() != nullptr; }

void InstallBackend(std::unique_ptr<Backend> backend) {
    Current() = std::move(backend);
    GdiForgetScreen();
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
