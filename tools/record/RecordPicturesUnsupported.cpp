// The picture formats that need libraries this build does not have (PNG, GIF): each refuses with
// a message. A build with its own PNG or GIF module links that instead.
#include "GifSink.h"
#include "PictureFiles.h"

bool WritePng(const std::string& path, const uint32_t*, int, int, std::string* error) {
    *error = "cannot write '" + path + "': PNG files are not supported by this build";
    return false;
}

bool DecodePng(const std::vector<uint8_t>&, const std::string& what, Picture*, std::string* error) {
    *error = "cannot read picture '" + what + "': PNG files are not supported by this build";
    return false;
}

std::unique_ptr<FrameSink> MakeGifSink(const std::string& path, std::string* error) {
    *error = "cannot write GIF '" + path + "': GIF files are not supported by this build";
    return nullptr;
}
