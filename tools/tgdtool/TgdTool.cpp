// tgdtool: inspects, unpacks and packs the saver's TGD sheet files.
//
//   tgdtool info FILE.tgd
//   tgdtool unpack [--raw] IN.tgd OUT.bmp [IN2.tgd OUT2.bmp ...]
//   tgdtool pack IN.bmp OUT.tgd
//   tgdtool pack-png IN.png IMAGE.tgd MASK.tgd
#include "PngSheet.h"
#include "SheetImage.h"
#include "TgdEncoder.h"

#include "image/PackedBitmap.h"
#include "image/Palette.h"
#include "image/TgdDecoder.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr int kBadInput = 1;
constexpr int kUsage = 2;

int Usage() {
    fprintf(stderr,
            "usage: tgdtool info FILE.tgd\n"
            "       tgdtool unpack [--raw] IN.tgd OUT.bmp [IN2.tgd OUT2.bmp ...]\n"
            "       tgdtool pack IN.bmp OUT.tgd\n"
            "       tgdtool pack-png IN.png IMAGE.tgd MASK.tgd\n");
    return kUsage;
}

int Fail(const std::string& file, const std::string& reason) {
    fprintf(stderr, "tgdtool: %s: %s\n", file.c_str(), reason.c_str());
    return kBadInput;
}

struct DecodedFile {
    uint8_t header[kTgdHeaderSize] = {};
    size_t payloadSize = 0;
    DWORD declared = 0;
    DWORD written = 0;
    std::vector<uint8_t> image;  // as decoded
};

// Decodes one file with the process-wide decoder, as the saver's reader does, so the ring
// carries over from one call to the next. Checks the file, not the image inside it.
bool DecodeFile(const std::string& path, DecodedFile* out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes, error)) return false;
    if (bytes.size() < (size_t)kTgdHeaderSize) {
        *error = "not a TGD file (shorter than its 16-byte header)";
        return false;
    }
    if (!IsTgdHeader(bytes.data(), kTgdHeaderSize)) {
        *error = "not a TGD file (it does not begin with \"TGD\")";
        return false;
    }
    memcpy(out->header, bytes.data(), kTgdHeaderSize);
    out->payloadSize = bytes.size() - kTgdHeaderSize;
    if (out->payloadSize < 4) {
        *error = "truncated: the payload ends before the unpacked size";
        return false;
    }
    HGLOBAL block = UnpackTgdPayload(bytes.data() + kTgdHeaderSize, out->payloadSize, &out->declared, &out->written);
    if (out->declared == 0) {
        *error = "declares an unpacked size of 0 bytes";
        return false;
    }
    if (out->declared > kTgdMaxUnpackedSize) {
        *error = "declares an unpacked size of " + std::to_string(out->declared) + " bytes, more than any sheet";
        return false;
    }
    if (!block) {
        *error = "out of memory for " + std::to_string(out->declared) + " bytes";
        return false;
    }
    const uint8_t* at = (const uint8_t*)GlobalLock(block);
    out->image.assign(at, at + out->declared);
    GlobalUnlock(block);
    GlobalFree(block);
    if (out->written < out->declared) {
        *error = "truncated: the stream ends after " + std::to_string(out->written) + " of " +
                 std::to_string(out->declared) + " bytes";
        return false;
    }
    return true;
}

int Info(const std::string& path) {
    DecodedFile file;
    std::string error;
    bool decoded = DecodeFile(path, &file, &error);
    if (!decoded && file.image.empty()) return Fail(path, error);
    printf("file: %s\n", path.c_str());
    printf("header:");
    for (uint8_t b : file.header) printf(" %02X", b);
    printf("\npayload: %zu bytes\n", file.payloadSize);
    printf("unpacked size: %u bytes (the stream fills %u)\n", (unsigned)file.declared, (unsigned)file.written);
    PackedBitmap bitmap = PackedBitmap::InFileImage(file.image.data(), file.image.size());
    if (bitmap.HasHeader()) {
        const BITMAPINFOHEADER& h = bitmap.Header();
        printf("biSize: %u\nbiWidth: %d\nbiHeight: %d\nbiPlanes: %u\nbiBitCount: %u\nbiCompression: %u\n",
               (unsigned)h.biSize, (int)h.biWidth, (int)h.biHeight, (unsigned)h.biPlanes, (unsigned)h.biBitCount,
               (unsigned)h.biCompression);
        printf("biSizeImage: %u\nbiXPelsPerMeter: %d\nbiYPelsPerMeter: %d\nbiClrUsed: %u\nbiClrImportant: %u\n",
               (unsigned)h.biSizeImage, (int)h.biXPelsPerMeter, (int)h.biYPelsPerMeter, (unsigned)h.biClrUsed,
               (unsigned)h.biClrImportant);
        printf("colour count: %u\n", (unsigned)bitmap.ColourCount());
    }
    if (!decoded) return Fail(path, error);
    if (const char* problem = TgdImageProblem(file.image.data(), file.image.size()))
        return Fail(path, std::string("refused image: ") + problem);
    return 0;
}

int Unpack(const std::vector<std::string>& args) {
    bool raw = false;
    size_t first = 0;
    if (!args.empty() && args[0] == "--raw") {
        raw = true;
        first = 1;
    }
    size_t count = args.size() - first;
    if (count == 0 || count % 2 != 0) return Usage();
    // Everything is decoded before anything is written: one bad file leaves no outputs behind.
    std::vector<std::vector<uint8_t>> outputs;
    for (size_t i = first; i < args.size(); i += 2) {
        DecodedFile file;
        std::string error;
        if (!DecodeFile(args[i], &file, &error)) return Fail(args[i], error);
        if (!raw) {
            if (const char* problem = TgdImageProblem(file.image.data(), file.image.size()))
                return Fail(args[i], std::string("refused image: ") + problem);
            FixTgdImageHeader(file.image.data());
        }
        outputs.push_back(std::move(file.image));
    }
    for (size_t i = first, k = 0; i < args.size(); i += 2, ++k) {
        std::string error;
        if (!WriteWholeFile(args[i + 1], outputs[k], &error)) return Fail(args[i + 1], error);
    }
    return 0;
}

// Packs a BMP image and reports the sizes; also used for both sheets of pack-png.
int PackImage(const std::vector<uint8_t>& image, const std::string& source, size_t sourceSize,
              const std::string& target) {
    if (const char* problem = TgdImageProblem(image.data(), image.size())) return Fail(source, problem);
    std::vector<uint8_t> tgd = BuildTgdFile(image);
    std::string error;
    if (!WriteWholeFile(target, tgd, &error)) return Fail(target, error);
    printf("%s: %zu bytes (%zu as an 8-bit BMP) -> %s: %zu bytes, ratio %.2f:1 (%.1f%%)\n", source.c_str(),
           sourceSize, image.size(), target.c_str(), tgd.size(), (double)image.size() / (double)tgd.size(),
           100.0 * (double)tgd.size() / (double)image.size());
    return 0;
}

int Pack(const std::string& in, const std::string& out) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(in, &bytes, &error)) return Fail(in, error);
    SheetImage sheet;
    if (!ReadBmpFile(bytes, &sheet, &error)) return Fail(in, error);
    return PackImage(BuildBmpImage(sheet), in, bytes.size(), out);
}

int PackPng(const std::string& in, const std::string& imageOut, const std::string& maskOut) {
    PngSheetResult sheets;
    std::string error;
    if (!ReadPngSheet(in, &sheets, &error)) return Fail(in, error);
    if (sheets.quantized)
        printf("%s: %zu colours inside the outline, reduced to %zu\n", in.c_str(), sheets.sourceColours,
               sheets.image.colours.size());
    std::vector<uint8_t> image = BuildBmpImage(sheets.image), mask = BuildBmpImage(sheets.mask);
    if (int rc = PackImage(image, in + " (image)", image.size(), imageOut)) return rc;
    return PackImage(mask, in + " (mask)", mask.size(), maskOut);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info" && args.size() == 1) return Info(args[0]);
    if (command == "unpack") return Unpack(args);
    if (command == "pack" && args.size() == 2) return Pack(args[0], args[1]);
    if (command == "pack-png" && args.size() == 3) return PackPng(args[0], args[1], args[2]);
    return Usage();
}
