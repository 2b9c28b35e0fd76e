// The run-time library's generator and clock, as the Windows run-time library has them: the
// generator is state * 214013 + 2531011 with 15-bit results, and the clock is the back end's
// calendar time (virtual under the headless back end). These definitions take the place of the C
// library's in our programs.
#include "backend.h"

#include <stdlib.h>
#include <time.h>

// glibc declares these as throwing nothing; musl, the browser build's C library, does not say.
#ifdef __GLIBC__
#define CHIBI_LIBC_NOEXCEPT noexcept
#else
#define CHIBI_LIBC_NOEXCEPT
#endif

namespace {
thread_local unsigned int generatorState = 1;
}

extern "C" {

int rand(void) CHIBI_LIBC_NOEXCEPT {
    generatorState = generatorState * 214013u + 2531011u;
    return (int)((generatorState >> 16) & 0x7FFF);
}

// Saver mode reads the screen's size, and so makes the back end, before it seeds.
void srand(unsigned int seed) CHIBI_LIBC_NOEXCEPT {
    generatorState = seed ^ (HaveBackend() ? CurrentBackend().SceneSalt() : 0u);
}

time_t time(time_t* out) CHIBI_LIBC_NOEXCEPT {
    time_t now;
    if (HaveBackend()) {
        now = (time_t)CurrentBackend().CalendarTime();
    } else {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        now = ts.tv_sec;
    }
    if (out) *out = now;
    return now;
}
}
