// The watcher's command line.
#pragma once

#include <string>

enum class Mode { Watch, Enable, Disable, Status, Help, Version };

struct Options {
    Mode mode = Mode::Watch;
    unsigned seconds = 5 * 60;  // the idle time before she starts
    int notifyFd = -1;          // where a watcher started by --enable says it is ready
};

// The longest idle time: the X protocol keeps the server's timeout in 16 bits of seconds.
constexpr unsigned kMaxIdleSeconds = 540 * 60;

// TIME: whole minutes ("5"), or whole seconds with an s ("90s"), from 1 s to kMaxIdleSeconds.
bool ParseTime(const std::string& text, unsigned* seconds);
// The command line, or false with what is wrong in `error`.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);
// TIME as the command line takes it ("5", "90s") and as a sentence says it ("5 minutes").
std::string TimeArgument(unsigned seconds);
std::string TimeText(unsigned seconds);

extern const char kUsage[];
