/*
 * Turns the command line into an Options and converts idle times between text and seconds.
 * ParseOptions() walks the arguments once and hands each time through TimeOf(), which adds the
 * message, to ParseTime(), which checks and converts. The first mistake ends the parse with false
 * and a reason in the error text, and the options may then be half filled. TimeArgument() and
 * ParseTime() must stay each other's inverse, because --enable passes the time to the watcher it
 * starts as text.
 */
#include "options.h"

#include <string.h>

const char kUsage[] =
    "usage: chibisaver-idle [--after TIME]   watch in the foreground\n"
    "       chibisaver-idle --enable [TIME]  start now and at every login\n"
    "       chibisaver-idle --disable        stop, and no more at login\n"
    "       chibisaver-idle --status         what it watches, and what holds her off\n"
    "TIME is in minutes (5, the default), or in seconds with an s (90s).\n";

// "5" gives 300 and "90s" gives 90, while "0", "5m", "-5" and "541" (32460 s, over the 32400
// allowed) fail and leave the result untouched.
bool ParseTime(const std::string& text, unsigned* seconds) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    std::string unit = text.substr(digits);
    // At most 6 digits, so neither stoul() nor the multiplication can overflow: 999999 * 60 is
    // 59999940.
    if (digits == 0 || digits > 6 || !(unit.empty() || unit == "s")) return false;
    unsigned long value = std::stoul(text.substr(0, digits));
    if (unit.empty()) value *= 60;
    if (value < 1 || value > kMaxIdleSeconds) return false;
    *seconds = (unsigned)value;
    return true;
}

// Whole minutes lose their unit and the rest stays in seconds: 120 gives "2", 90 gives "90s".
std::string TimeArgument(unsigned seconds) {
    return seconds % 60 == 0 ? std::to_string(seconds / 60) : std::to_string(seconds) + "s";
}

std::string TimeText(unsigned seconds) {
    // 60 reads "1 minute", 300 "5 minutes" and 90 "90 seconds"; only a count of 1 goes without the
    // s.
    unsigned n = seconds % 60 == 0 ? seconds / 60 : seconds;
    const char* unit = seconds % 60 == 0 ? "minute" : "second";
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

namespace {
bool TimeOf(const char* option, const std::string& text, unsigned* seconds, std::string* error) {
    if (ParseTime(text, seconds)) return true;
    *error = std::string(option) + " wants minutes (5) or seconds with an s (90s), from 1s to " +
             std::to_string(kMaxIdleSeconds / 60) + " minutes, not '" + text + "'";
    return false;
}
}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    // A flag of its own for the mode, since the default Watch in the options cannot show whether
    // one was given.
    bool modeGiven = false, timeGiven = false;
    auto setMode = [&](Mode mode, const char* name) {
        // A second mode is refused even when it repeats the first.
        if (modeGiven) {
            *error = std::string("only one of --enable, --disable, --status, --help, --version, not ") + name + " as well";
            return false;
        }
        modeGiven = true;
        options->mode = mode;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        bool inlineValue = false;
        size_t equals = arg.find('=');
        // "--after=90s" is cut at its first equals sign into "--after" and "90s".
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            inlineValue = true;
        }
        // Takes the text after the equals sign, else the next argument, moving i past it so that
        // the loop does not read it as an option.
        auto takeValue = [&](std::string* out) {
            if (inlineValue) return *out = value, true;
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        if (arg == "--after" || arg == "--notify-fd") {
            std::string text;
            if (!takeValue(&text)) {
                *error = arg + " wants a value";
                return false;
            }
            if (arg == "--notify-fd") {
                // Digits only, and at most 4 of them, so stoi() can neither throw nor give a
                // negative number.
                if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 4) {
                    *error = "--notify-fd wants a descriptor number";
                    return false;
                }
                options->notifyFd = std::stoi(text);
                continue;
            }
            if (timeGiven) return *error = "the time is given twice", false;
            if (!TimeOf("--after", text, &options->seconds, error)) return false;
            timeGiven = true;
        } else if (arg == "--enable" && !inlineValue) {
            // "--enable 10" takes the 10 as its time, but in "--enable --after 10" the dash leaves
            // the next argument to the loop. "--enable=10" does not come here and ends as an
            // unknown argument.
            if (!setMode(Mode::Enable, "--enable")) return false;
            // An optional TIME right after it.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                if (timeGiven) return *error = "the time is given twice", false;
                if (!TimeOf("--enable", argv[++i], &options->seconds, error)) return false;
                timeGiven = true;
            }
        } else if ((arg == "--disable" || arg == "--status" || arg == "--help" || arg == "-h" || arg == "--version") &&
                   !inlineValue) {
            Mode mode = arg == "--disable" ? Mode::Disable
                        : arg == "--status" ? Mode::Status
                        : arg == "--version" ? Mode::Version
                                             : Mode::Help;
            if (!setMode(mode, arg.c_str())) return false;
        } else {
            *error = "unknown argument '" + std::string(argv[i]) + "'";
            return false;
        }
    }
    // Checked after the loop so that the order does not matter: "--after 5 --status" and "--status
    // --after 5" both fail.
    if (timeGiven && (options->mode == Mode::Disable || options->mode == Mode::Status)) {
        *error = "--disable and --status take no time";
        return false;
    }
    return true;
}
