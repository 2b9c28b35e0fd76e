// tgdtool's side: arbitrary BMP files through the BMP reader and the packer, and arbitrary bytes
// through the encoder, whose output must decode to exactly its input whatever the ring holds.
#include "image/TgdDecoder.h"
#include "tools/tgdtool/SheetImage.h"
#include "tools/tgdtool/TgdEncoder.h"

#include <stdint.h>
#include <stdlib.h>

#include <vector>

namespace {

void CheckRoundTrip(const std::vector<uint8_t>& image, uint8_t ringFill) {
    std::vector<uint8_t> file = BuildTgdFile(image);
    memset(tgdDecoder.ring, ringFill, sizeof tgdDecoder.ring);
    DWORD size = 0;
    HGLOBAL block = UnpackTgdPayload(file.data() + kTgdHeaderSize, file.size() - kTgdHeaderSize, &size);
    if (image.empty()) {
        if (block) abort();
        return;
    }
    if (!block || size != image.size()) abort();
    const uint8_t* at = (const uint8_t*)GlobalLock(block);
    if (memcmp(at, image.data(), image.size()) != 0) abort();
    GlobalUnlock(block);
    GlobalFree(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> rest(data + 1, data + size);
    if (data[0] & 1) {
        CheckRoundTrip(rest, data[0]);
        return 0;
    }
    SheetImage sheet;
    std::string error;
    if (!ReadBmpFile(rest, &sheet, &error)) return 0;
    std::vector<uint8_t> image = BuildBmpImage(sheet);
    if (TgdImageProblem(image.data(), image.size())) abort();
    CheckRoundTrip(image, data[0]);
    return 0;
}
