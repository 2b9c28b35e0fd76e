// The command line of chibisaver-record.
#pragma once
#include <stdint.h>

#include <string>

struct RecordOptions {
    int screenWidth = 1024;
    int screenHeight = 768;
    bool haveSeed = false;
    int64_t seed = 0;
    int ticks = 300;
    std::string windowsDir;  // empty: a fresh private temporary one
    // Overrides of the five stored settings, for this run only.
    bool haveGirls = false, haveGirlSize = false, haveSpeed = false, haveBackground = false, haveSound = false;
    int girls = 0, girlSize = 0, speed = 0, background = 0, sound = 0;
    std::string desktopFile;
    std::string installDir;
    bool haveInstallDir = false;
    std::string traceFile;
    std::string framesDir;
    std::string gifFile;
    int every = 1;
    int dither = 0;  // GIF: ordered dithering of the colours its palette lacks
    bool showHelp = false;     // --help: print kRecordUsage and kRecordHelp, run nothing
    bool showVersion = false;  // --version

    bool AnyOverride() const {
        return haveGirls || haveGirlSize || haveSpeed || haveBackground || haveSound || haveInstallDir;
    }
};

// Parses argv[1..] (with the C library's getopt_long, so --option=VALUE works too). On a bad
// option, returns false with a message that names it.
bool ParseRecordOptions(int argc, char** argv, RecordOptions* options, std::string* error);

extern const char kRecordUsage[];  // the synopsis
extern const char kRecordHelp[];   // what each option does, after the synopsis
