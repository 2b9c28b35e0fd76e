// What the benchmarks need from the platform they run on: on Linux our headless back end gives a
// virtual screen of any size; on Windows the screen is the display's, so it must be large enough.
#pragma once
#include <string>

namespace bench_host {

// Makes a screen of at least width x height ready; false, with the reason, when there is none.
bool PrepareScreen(int width, int height, std::string* whyNot);
// The build's name in the report: "linux" or "windows".
const char* Side();

}  // namespace bench_host
