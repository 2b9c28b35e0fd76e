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
}  // namespace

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
        std::string why;
        current = CreateDesktopBackend(&why);
        if (!current) {
            fprintf(stderr, "chibisaver: cannot show the saver: %s\n", why.c_str());
            exit(1);
        }
    }
    return *current;
}
