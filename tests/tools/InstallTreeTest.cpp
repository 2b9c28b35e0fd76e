// What the build put into the install tree is what artgen draws: the packed sheets unpack to
// its bitmaps and the tune is its tune.
#include "ArtFiles.h"

#include "Assets.h"
#include "image/TgdDecoder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace arttest;

namespace {

const std::string kTree = std::string(CHIBI_BINARY_DIR) + "/share/chibisaver/drive_c/Program Files/kumorine2/SSaver/";

Bytes Unpack(const std::string& path) {
    Bytes file = ReadFileBytes(path);
    if (file.size() < kTgdHeaderSize || !IsTgdHeader(file.data(), static_cast<LONG>(file.size()))) return {};
    DWORD declared = 0, written = 0;
    HGLOBAL block = UnpackTgdPayload(file.data() + kTgdHeaderSize, file.size() - kTgdHeaderSize, &declared, &written);
    if (!block) return {};
    const BYTE* bits = static_cast<const BYTE*>(GlobalLock(block));
    Bytes image(bits, bits + declared);
    GlobalUnlock(block);
    GlobalFree(block);
    return image;
}

}  // namespace

TEST(InstallTree, PackedSheetsUnpackToTheDrawnBitmaps) {
    const std::string image = kTree + "tgd/8bit/mofcb.tgd", mask = kTree + "tgd/8bit/mofcb_m.tgd";
    if (ReadFileBytes(image).empty()) GTEST_SKIP() << "no packed sheets in this build (no tgdtool)";
    // Image first, then mask: the order the saver reads them in, through the one decoder.
    EXPECT_TRUE(Unpack(image) == artgen::ImageSheetBmp());
    EXPECT_TRUE(Unpack(mask) == artgen::MaskSheetBmp());
}

TEST(InstallTree, TuneIsTheSynthesizedOne) {
    EXPECT_TRUE(ReadFileBytes(kTree + "wave/psx_mofu.wav") == artgen::TuneWav());
}
