#include "RecordOptions.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

const char kRecordUsage[] =
    "usage: chibisaver-record [--screen WxH] [--seed N] [--ticks T] [--windows-dir DIR]\n"
    "                         [--girls N] [--girl-size S] [--speed MS] [--background N] [--sound N]\n"
    "                         [--desktop FILE] [--install-dir DIR] [--trace FILE]\n"
    "                         [--frames DIR] [--gif FILE] [--every K] [--dither 0|1]\n";

namespace {

bool ParseInt(const char* text, int64_t lowest, int64_t highest, int64_t* out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (errno || *end || v < lowest || v > highest) return false;
    *out = v;
    return true;
}

}  // namespace

bool ParseRecordOptions(int argc, char** argv, RecordOptions* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            *error = "";
            return false;
        }
        if (name.rfind("--", 0) != 0) {
            *error = "unexpected argument '" + name + "'";
            return false;
        }
        if (i + 1 >= argc) {
            *error = "option " + name + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        int64_t n = 0;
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
        if (name == "--screen") {
            int w = 0, h = 0;
            char extra = 0;
            if (sscanf(value, "%dx%d%c", &w, &h, &extra) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384) {
                *error = "option --screen takes WIDTHxHEIGHT (1 to 16384 each), not '" + std::string(value) + "'";
                return false;
            }
            o->screenWidth = w;
            o->screenHeight = h;
        } else if (name == "--seed") {
            if (!ParseInt(value, INT64_C(-2147483648), INT64_C(4294967295), &n)) {
                *error = "option --seed takes a whole number, not '" + std::string(value) + "'";
                return false;
            }
            o->seed = n;
            o->haveSeed = true;
        } else if (name == "--ticks") {
            if (!intOption(0, 10000000, &o->ticks, nullptr)) return false;
        } else if (name == "--windows-dir") {
            o->windowsDir = value;
        } else if (name == "--girls") {
            if (!intOption(INT32_MIN, INT32_MAX, &o->girls, &o->haveGirls)) return false;
        } else if (name == "--girl-size") {
            if (!intOption(INT32_MIN, INT32_MAX, &o->girlSize, &o->haveGirlSize)) return false;
        } else if (name == "--speed") {
            if (!intOption(INT32_MIN, INT32_MAX, &o->speed, &o->haveSpeed)) return false;
        } else if (name == "--background") {
            if (!intOption(INT32_MIN, INT32_MAX, &o->background, &o->haveBackground)) return false;
        } else if (name == "--sound") {
            if (!intOption(INT32_MIN, INT32_MAX, &o->sound, &o->haveSound)) return false;
        } else if (name == "--desktop") {
            o->desktopFile = value;
        } else if (name == "--install-dir") {
            o->installDir = value;
            o->haveInstallDir = true;
        } else if (name == "--trace") {
            o->traceFile = value;
        } else if (name == "--frames") {
            o->framesDir = value;
        } else if (name == "--gif") {
            o->gifFile = value;
        } else if (name == "--every") {
            if (!intOption(1, 1000000, &o->every, nullptr)) return false;
        } else if (name == "--dither") {
            if (!intOption(0, 1, &o->dither, nullptr)) return false;
        } else {
            *error = "unknown option '" + name + "'";
            return false;
        }
    }
    return true;
}
