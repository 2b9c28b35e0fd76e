/*
 * Turns the recorder's command line into a RecordOptions, or into one message that says what was
 * wrong. Each pass of the loop takes one option from getopt_long, checks its value and stores it,
 * with a have flag where the caller must tell a given value from a default. Parsing stops at the
 * first mistake, so the options structure may then be partly filled and should not be used.
 * Printing the message and the help text is left to the caller.
 */
#include "RecordOptions.h"

#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Printed after the error message for a bad command line, and before kRecordHelp for --help. Both
// texts are kept by hand, so a new option has to be added here as well as to the table below.
const char kRecordUsage[] =
    "usage: chibisaver-record [--screen WxH] [--seed N] [--ticks T] [--windows-dir DIR]\n"
    "                         [--girls N] [--girl-size S] [--speed MS] [--background N] [--sound N]\n"
    "                         [--desktop FILE] [--install-dir DIR] [--trace FILE]\n"
    "                         [--frames DIR] [--gif FILE] [--every K] [--dither 0|1]\n";

const char kRecordHelp[] =
    "\n"
    "Runs the real saver in virtual time, without a display, and writes what it draws.\n"
    "Each option also takes the form --option=VALUE.\n"
    "\n"
    "The run:\n"
    "  --screen WxH         the screen's size in pixels (1024x768)\n"
    "  --seed N             seeds the random generator, as the time would (the time now)\n"
    "  --ticks T            how many timer ticks to run (300)\n"
    "  --windows-dir DIR    the directory of the settings file chibisaver.INI and the\n"
    "                       installer file KUMORINE2.INI (a fresh empty one)\n"
    "  --desktop FILE       the desktop picture, a BMP or PNG, from the top left (black)\n"
    "\n"
    "The settings, for this run only (the files in --windows-dir are not changed):\n"
    "  --girls N            GirlNum: how many characters, 1 to 50\n"
    "  --girl-size S        GirlSize: how many times enlarged, 1 to 10\n"
    "  --speed MS           GirlSpeed: the timer's period in milliseconds, 1 to 100\n"
    "  --background N       Background: 0 over the desktop, any other value over black\n"
    "  --sound N            CheckSound: 1 plays the tune (into nothing), 0 is silent\n"
    "  --install-dir DIR    where her sheets and tune are, as KUMORINE2.INI would name it\n"
    "\n"
    "What it writes:\n"
    "  --trace FILE         one line of JSON per tick: every slot's state and the draw order\n"
    "  --frames DIR         every K-th frame as DIR/frame_NNNNN.png, N the tick\n"
    "  --gif FILE           every K-th frame in an animated GIF\n"
    "  --every K            which frames --frames and --gif keep (1: all)\n"
    "  --dither 0|1         the GIF: 1 dithers the colours its palette lacks (0)\n"
    "\n"
    "  --help               shows this text\n"
    "  --version            shows the version\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 bad command line.\n";

namespace {

// Accepts a decimal number only if the whole text is used up and the value lies within both
// bounds, which are included. "12x" fails because *end is 'x', and a number too long for long long
// fails through errno, which strtoll sets but does not clear. On failure *out is left alone.
bool ParseInt(const char* text, int64_t lowest, int64_t highest, int64_t* out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (errno || *end || v < lowest || v > highest) return false;
    *out = v;
    return true;
}

enum OptionId {
    // Starting at 256 keeps these ids clear of every character getopt_long can return, such as
    // 'h', ':' and '?'.
    kScreen = 256, kSeed, kTicks, kWindowsDir, kGirls, kGirlSize, kSpeed, kBackground, kSound, kDesktop,
    kInstallDir, kTrace, kFrames, kGif, kEvery, kDither, kVersion
};

// getopt_long returns the last field of the matching row and gives the row's index, which the
// parser uses to look up the name for messages. The row of zeros ends the table and must stay
// last.
const option kOptions[] = {
    {"screen", required_argument, nullptr, kScreen},         {"seed", required_argument, nullptr, kSeed},
    {"ticks", required_argument, nullptr, kTicks},           {"windows-dir", required_argument, nullptr, kWindowsDir},
    {"girls", required_argument, nullptr, kGirls},           {"girl-size", required_argument, nullptr, kGirlSize},
    {"speed", required_argument, nullptr, kSpeed},           {"background", required_argument, nullptr, kBackground},
    {"sound", required_argument, nullptr, kSound},           {"desktop", required_argument, nullptr, kDesktop},
    {"install-dir", required_argument, nullptr, kInstallDir}, {"trace", required_argument, nullptr, kTrace},
    {"frames", required_argument, nullptr, kFrames},         {"gif", required_argument, nullptr, kGif},
    {"every", required_argument, nullptr, kEvery},           {"dither", required_argument, nullptr, kDither},
    {"help", no_argument, nullptr, 'h'},                     {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The option as the user wrote it, without an "=VALUE".
std::string WrittenName(const char* argument) {
    // With no '=' find gives npos and the whole text is kept; "--gif=a=b" gives "--gif".
    std::string name = argument ? argument : "";
    return name.substr(0, name.find('='));
}

}  // namespace

bool ParseRecordOptions(int argc, char** argv, RecordOptions* o, std::string* error) {
    // "+": the options end at the first argument that is none, as they always have; ":" lets
    // this code say what a missing value or an unknown option was.
    optind = 0;
    // Stops getopt_long from printing its own messages; the caller prints *error instead.
    opterr = 0;
    int id, at;
    // getopt_long sets the index only when it matches a long option, so it is reset before each
    // call.
    while ((at = -1, id = getopt_long(argc, argv, "+:h", kOptions, &at)) != -1) {
        if (id == 'h' || id == kVersion) {
            // Nothing else is looked at: the text is all the run gives.
            (id == 'h' ? o->showHelp : o->showVersion) = true;
            // Options before this one have already been checked: "--help --bogus" shows the help,
            // while "--bogus --help" is an error.
            return true;
        }
        // The value was missing at the end of the line. optind has already moved past the option,
        // so the option is the argument before it.
        if (id == ':') {
            *error = "option " + WrittenName(argv[optind - 1]) + " needs a value";
            return false;
        }
        if (id == '?') {
            // getopt_long names the option in optopt when it knows it but it was given a value.
            const std::string written = WrittenName(argv[optind - 1]);
            // "--help=1" gets here with optopt 'h', and the written name "--help" is shorter than
            // the argument, so the message says it takes no value. An unknown long option leaves
            // optopt at 0.
            if (optopt != 0 && written.size() < strlen(argv[optind - 1]))
                *error = "option " + written + " takes no value";
            else
                *error = "unknown option '" + written + "'";
            return false;
        }
        // The only short option, -h, has returned above, so whatever comes this far is a long
        // option and the index is valid.
        const std::string name = std::string("--") + kOptions[at].name;
        const char* value = optarg;
        int64_t n = 0;
        // Checks the current value against the bounds and stores it. On failure the target and its
        // flag stay unchanged. The bounds passed in must fit an int, because the result is
        // narrowed to one. A null flag is for options whose default serves just as well as a given
        // value.
        auto intOption = [&](int64_t lowest, int64_t highest, int* target, bool* have) {
            if (!ParseInt(value, lowest, highest, &n)) {
                *error = "option " + name + " takes a whole number from " + std::to_string(lowest) + " to " +
                         std::to_string(highest) + ", not '" + value + "'";
                return false;
            }
            *target = (int)n;
            if (have) *have = true;
            return true;
        };
        switch (id) {
        case kScreen: {
            int w = 0, h = 0;
            char extra = 0;
            // The extra %c catches trailing text: "640x480" converts two items and passes,
            // "640x480p" converts three and "640" only one, so both are refused.
            if (sscanf(value, "%dx%d%c", &w, &h, &extra) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384) {
                *error = "option --screen takes WIDTHxHEIGHT (1 to 16384 each), not '" + std::string(value) + "'";
                return false;
            }
            o->screenWidth = w;
            o->screenHeight = h;
            break;
        }
        case kSeed:
            // The range covers signed and unsigned 32-bit numbers alike, which is more than an int
            // holds, so this does not go through intOption.
            if (!ParseInt(value, INT64_C(-2147483648), INT64_C(4294967295), &n)) {
                *error = "option --seed takes a whole number, not '" + std::string(value) + "'";
                return false;
            }
            o->seed = n;
            o->haveSeed = true;
            break;
        case kTicks:
            if (!intOption(0, 10000000, &o->ticks, nullptr)) return false;
            break;
        case kWindowsDir: o->windowsDir = value; break;
        case kGirls:
            // The range in the help text is not checked here or for the next four settings:
            // --girls 99 is taken and written to the settings file as 99.
            if (!intOption(INT32_MIN, INT32_MAX, &o->girls, &o->haveGirls)) return false;
            break;
        case kGirlSize:
            if (!intOption(INT32_MIN, INT32_MAX, &o->girlSize, &o->haveGirlSize)) return false;
            break;
        case kSpeed:
            if (!intOption(INT32_MIN, INT32_MAX, &o->speed, &o->haveSpeed)) return false;
            break;
        case kBackground:
            if (!intOption(INT32_MIN, INT32_MAX, &o->background, &o->haveBackground)) return false;
            break;
        case kSound:
            if (!intOption(INT32_MIN, INT32_MAX, &o->sound, &o->haveSound)) return false;
            break;
        case kDesktop: o->desktopFile = value; break;
        case kInstallDir:
            o->installDir = value;
            // The flag, not the text, marks the override, so an empty value given on purpose still
            // counts.
            o->haveInstallDir = true;
            break;
        case kTrace: o->traceFile = value; break;
        case kFrames: o->framesDir = value; break;
        case kGif: o->gifFile = value; break;
        case kEvery:
            // At least 1, because RunRecorder takes a remainder by this number and zero would
            // divide by zero.
            if (!intOption(1, 1000000, &o->every, nullptr)) return false;
            break;
        case kDither:
            if (!intOption(0, 1, &o->dither, nullptr)) return false;
            break;
        }
    }
    // The scan stops at the first argument that is not an option, so in "--ticks 5 foo --girls 2"
    // it is foo that gets reported and --girls is not reached.
    if (optind < argc) {
        *error = "unexpected argument '" + std::string(argv[optind]) + "'";
        return false;
    }
    return true;
}
