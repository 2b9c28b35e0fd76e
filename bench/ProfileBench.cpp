// Reading a setting from a hand-edited profile file of n comment lines before its section: the
// cost must grow with the file's size, not with its square. Run with
//   build/bench/bench_profile --benchmark_filter=ProfileRead
// and read the figures for 10^3 .. 10^6 lines (and the fitted complexity at the end).
#include "platform/win32.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

std::string WriteProfile(long lines) {
    char pattern[] = "/tmp/chibi-bench-profile-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    std::ofstream out(pattern, std::ios::binary);
    for (long i = 0; i < lines; ++i) out << "; a comment line that a hand edit left, number " << i << "\r\n";
    out << "[Config]\r\nBackground=1\r\n";
    return pattern;
}

void ProfileRead(benchmark::State& state) {
    std::string path = WriteProfile((long)state.range(0));
    for (auto _ : state) {
        UINT value = GetPrivateProfileIntA("Config", "Background", 7, path.c_str());
        if (value != 1) state.SkipWithError("the setting was not read");
        benchmark::DoNotOptimize(value);
    }
    state.SetComplexityN(state.range(0));
    unlink(path.c_str());
}
BENCHMARK(ProfileRead)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
