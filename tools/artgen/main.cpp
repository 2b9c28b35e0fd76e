// artgen: draws the saver's character and writes her sheets, her tune, the icon and the cursor.
//
//   artgen OUTDIR            mofcb.bmp, mofcb_m.bmp, psx_mofu.wav, chibisaver.ico,
//                            transparent.cur and icons/chibisaver-N.png
//   artgen --preview FILE    the sheet enlarged 4 times, as a PNG
#include "Assets.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

using namespace artgen;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: artgen OUTDIR\n       artgen --preview FILE.png [SCALE]\n");
    return 2;
}

// An existing directory counts as success, so the tool can be run again on the same output.
// Parents are not created, so the caller must make the outer directory first.
bool MakeDir(const std::string& dir, std::string& error) {
    if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) return true;
    error = dir + ": " + std::strerror(errno);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (argc >= 3 && std::strcmp(argv[1], "--preview") == 0) {
        // atoi gives 0 for text that is not a number, which the range check then turns down.
        int scale = argc >= 4 ? std::atoi(argv[3]) : 4;
        if (scale < 1 || scale > 16) return Usage();
        if (!SaveFile(argv[2], SheetPreviewPng(scale), error)) {
            std::fprintf(stderr, "artgen: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    // A leading dash is refused, so a mistyped option, or --preview without a file, does not
    // become a directory name.
    if (argc != 2 || argv[1][0] == '-') return Usage();
    const std::string out = argv[1];
    struct Item {
        std::string name;
        Bytes (*make)();
    };
    // Holding functions rather than finished bytes means each file is made only when its turn
    // comes.
    const Item items[] = {
        {"mofcb.bmp", ImageSheetBmp}, {"mofcb_m.bmp", MaskSheetBmp}, {"psx_mofu.wav", TuneWav},
        {"chibisaver.ico", IconIco},  {"transparent.cur", CursorCur},
    };
    // From here the first failure stops all later work, so error still holds its message at the
    // end.
    bool ok = MakeDir(out, error) && MakeDir(out + "/icons", error);
    for (const Item& it : items)
        if (ok) ok = SaveFile(out + "/" + it.name, it.make(), error);
    for (int size : kIconPngSizes)
        if (ok) ok = SaveFile(out + "/icons/chibisaver-" + std::to_string(size) + ".png", IconPng(size), error);
    if (!ok) {
        std::fprintf(stderr, "artgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
