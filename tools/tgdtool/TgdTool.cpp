// tgdtool: inspects, unpacks and packs the saver's TGD sheet files.
//
//   tgdtool info FILE.tgd
//   tgdtool unpack [--raw] IN.tgd OUT.bmp [IN2.tgd OUT2.bmp ...]
//   tgdtool pack IN.bmp OUT.tgd
//   tgdtool pack-png [--force] IN.png IMAGE.tgd MASK.tgd
//   tgdtool install-character [--force] PICTURE.png [--tune FILE.wav] | --default
//   tgdtool --help | --version
#include "InstallCharacter.h"
#include "PngSheet.h"
#include "SheetImage.h"
#include "TgdEncoder.h"

#include "image/PackedBitmap.h"
#include "image/Palette.h"
#include "image/TgdDecoder.h"

#include <getopt.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// The two failure statuses that the help text promises. Fail returns this one for a file or
// picture that is refused, unreadable or not written, and Usage returns the other. Both must stay
// nonzero, because PackImage and ReadSheetsOfPng use 0 to mean accepted and their callers test
// only for that.
constexpr int kBadInput = 1;
constexpr int kUsage = 2;

// Goes to stderr from Usage and to stdout from --help. A new command or option has to be added
// here, in kHelp and in main's checks, since nothing ties the three together.
const char kUsageText[] =
    "usage: tgdtool info FILE.tgd\n"
    "       tgdtool unpack [--raw] IN.tgd OUT.bmp [IN2.tgd OUT2.bmp ...]\n"
    "       tgdtool pack IN.bmp OUT.tgd\n"
    "       tgdtool pack-png [--force] IN.png IMAGE.tgd MASK.tgd\n"
    "       tgdtool install-character [--force] PICTURE.png [--tune FILE.wav]\n"
    "       tgdtool install-character --default\n"
    "       tgdtool --help | --version\n";

// Begins with an empty line because main prints it directly after kUsageText.
const char kHelp[] =
    "\n"
    "Inspects, unpacks and packs the saver's TGD sheet files.\n"
    "\n"
    "  info       prints a file's header, sizes and the fields of the bitmap inside it\n"
    "  unpack     writes each file's bitmap as a BMP, decoding them in the order given\n"
    "             as the saver does (image sheet first, then its mask)\n"
    "  pack       packs an 8-bit BMP (or one of at most 256 colours) into a TGD file\n"
    "  pack-png   makes the image sheet and its mask from a 256 x 483 PNG with transparency\n"
    "  install-character\n"
    "             packs the PNG as pack-png does and makes it the saver's character: the\n"
    "             sheets and the tune go to ${XDG_DATA_HOME:-~/.local/share}/chibisaver/character\n"
    "             and KUMORINE2.INI in the settings directory names that folder; --default\n"
    "             takes that name out again, and she is the character once more\n"
    "\n"
    "  --raw      (unpack) the bytes as decoded, before the header fix-ups the saver makes\n"
    "  --force    (pack-png, install-character) packs a picture of another size, or one\n"
    "             without transparency\n"
    "  --tune FILE.wav  (install-character) the character's tune; without it, a copy of hers\n"
    "  --default  (install-character) she is the saver's character again\n"
    "  --help     shows this text\n"
    "  --version  shows the version\n"
    "\n"
    "Every output is written in full or not at all. Exit status: 0 done, 1 bad input, 2 bad\n"
    "command line.\n";

int Usage() {
    fputs(kUsageText, stderr);
    return kUsage;
}

int Fail(const std::string& file, const std::string& reason) {
    fprintf(stderr, "tgdtool: %s: %s\n", file.c_str(), reason.c_str());
    return kBadInput;
}

// What DecodeFile learned about one file. It is filled step by step, so after a failure the
// members set before the failing check still hold their values; Info depends on that to describe a
// truncated file.
struct DecodedFile {
    uint8_t header[kTgdHeaderSize] = {};
    size_t payloadSize = 0;
    // The size the payload states for the unpacked image, against the number of bytes the stream
    // really produced; written below declared means a stream that ended early.
    DWORD declared = 0;
    DWORD written = 0;
    std::vector<uint8_t> image;  // as decoded
};

// Decodes one file with the process-wide decoder, as the saver's reader does, so the ring
// carries over from one call to the next. Checks the file, not the image inside it.
bool DecodeFile(const std::string& path, DecodedFile* out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes, error)) return false;
    // Has to come before the header test and the memcpy, which both take 16 bytes from the buffer.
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
    // The size field is four bytes, most significant first, as BuildTgdFile writes it.
    if (out->payloadSize < 4) {
        *error = "truncated: the payload ends before the unpacked size";
        return false;
    }
    HGLOBAL block = UnpackTgdPayload(bytes.data() + kTgdHeaderSize, out->payloadSize, &out->declared, &out->written);
    // The declared size is judged before the block, so that a null block is reported as lack of
    // memory only when the size itself was acceptable.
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
    // Takes the declared number of bytes even when the stream filled fewer, so image.size() equals
    // declared from here on. The copy is made before the block is unlocked and freed.
    out->image.assign(at, at + out->declared);
    GlobalUnlock(block);
    GlobalFree(block);
    // Tested only after the copy, so the caller gets the image along with the failure. With 1000
    // bytes declared and 600 written, the result is false, yet image holds 1000 bytes.
    if (out->written < out->declared) {
        *error = "truncated: the stream ends after " + std::to_string(out->written) + " of " +
                 std::to_string(out->declared) + " bytes";
        return false;
    }
    return true;
}

// Prints what can be known about a file, even a damaged one, and only then reports what is wrong
// with it. The description goes to stdout and the reason to stderr, with exit status 1.
int Info(const std::string& path) {
    DecodedFile file;
    std::string error;
    bool decoded = DecodeFile(path, &file, &error);
    // An empty image means decoding stopped before there was anything to describe. A truncated
    // stream leaves a filled image, so it passes here, has its fields printed and fails further
    // down.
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
    // TgdImageProblem gives null for an acceptable image, otherwise the reason as text.
    if (const char* problem = TgdImageProblem(file.image.data(), file.image.size()))
        return Fail(path, std::string("refused image: ") + problem);
    return 0;
}

int Unpack(const std::vector<std::string>& args, bool raw) {
    // Arguments come in pairs of input and output, so an odd number leaves a file without its
    // partner.
    if (args.empty() || args.size() % 2 != 0) return Usage();
    // Everything is decoded before anything is written: one bad file leaves no outputs behind.
    std::vector<std::vector<uint8_t>> images;
    // Decoding must follow the command line's order: the decoder's ring carries over between
    // files, so a later stream may copy bytes that an earlier one left there. Reordering or
    // running these in parallel could change the result.
    for (size_t i = 0; i < args.size(); i += 2) {
        DecodedFile file;
        std::string error;
        if (!DecodeFile(args[i], &file, &error)) return Fail(args[i], error);
        // With --raw both the image check and the header fix-up are skipped, so even an image that
        // would be refused is written as decoded.
        if (!raw) {
            if (const char* problem = TgdImageProblem(file.image.data(), file.image.size()))
                return Fail(args[i], std::string("refused image: ") + problem);
            FixTgdImageHeader(file.image.data());
        }
        images.push_back(std::move(file.image));
    }
    std::vector<OutputFile> outputs;
    // Image i belongs to the output name at 2 * i + 1: for A.tgd A.bmp B.tgd B.bmp, image 1 goes
    // to argument 3. Each entry keeps a pointer into images, so this runs only once that vector
    // has stopped growing.
    for (size_t i = 0; i < images.size(); ++i) outputs.push_back({args[2 * i + 1], &images[i]});
    std::string failed, error;
    if (!WriteWholeFiles(outputs, &failed, &error)) return Fail(failed, error);
    return 0;
}

// A BMP image on its way into a TGD file.
struct Packing {
    std::string source;  // as the report names it
    // For pack this is the size of the input file. For the sheets of a PNG it is the size of the
    // BMP built from them, so the report shows the same number twice.
    size_t sourceSize;
    std::vector<uint8_t> image;
    std::string target;
    // Empty until PackImage fills it.
    std::vector<uint8_t> tgd;
};

// Packs one image into its TGD file; 0, or the exit code of the refusal it reported.
int PackImage(Packing& p) {
    // The same test that Info and Unpack make after decoding, applied here before any encoding is
    // done.
    if (const char* problem = TgdImageProblem(p.image.data(), p.image.size())) return Fail(p.source, problem);
    p.tgd = BuildTgdFile(p.image);
    return 0;
}

// Packs every image, writes all the files or none, then reports the sizes.
int PackImages(std::vector<Packing>& packings) {
    std::vector<OutputFile> outputs;
    // Iterates by reference because outputs keeps the address of each tgd member; a copy would
    // leave those pointers dangling. A refusal of the second image returns before the first has
    // been written.
    for (Packing& p : packings) {
        if (int refused = PackImage(p)) return refused;
        outputs.push_back({p.target, &p.tgd});
    }
    std::string failed, error;
    if (!WriteWholeFiles(outputs, &failed, &error)) return Fail(failed, error);
    // Reached only when every file is in place. An image of 100000 bytes packed into 25000 is
    // reported as ratio 4.00:1 (25.0%). The divisor cannot be zero: header, size field and end
    // item alone make 22 bytes.
    for (const Packing& p : packings)
        printf("%s: %zu bytes (%zu as an 8-bit BMP) -> %s: %zu bytes, ratio %.2f:1 (%.1f%%)\n", p.source.c_str(),
               p.sourceSize, p.image.size(), p.target.c_str(), p.tgd.size(),
               (double)p.image.size() / (double)p.tgd.size(), 100.0 * (double)p.tgd.size() / (double)p.image.size());
    return 0;
}

int Pack(const std::string& in, const std::string& out) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(in, &bytes, &error)) return Fail(in, error);
    SheetImage sheet;
    if (!ReadBmpFile(bytes, &sheet, &error)) return Fail(in, error);
    // The TGD holds a BMP rebuilt from the decoded sheet, not the input's own bytes, so inputs of
    // other bit depths end up in the one 8-bit layout. The input's size is kept only for the
    // report.
    std::vector<Packing> packings = {{in, bytes.size(), BuildBmpImage(sheet), out, {}}};
    return PackImages(packings);
}

// The sheets of a PNG, with the refusals of a picture that is no sheet; 0, or the exit code of the
// refusal it reported.
int ReadSheetsOfPng(const std::string& in, bool force, PngSheetResult* result) {
    PngSheetResult& sheets = *result;
    std::string error;
    if (!ReadPngSheet(in, &sheets, &error)) return Fail(in, error);
    // Force lifts the three refusals below, but not a failure to read the PNG.
    if (!force) {
        const SheetImage& s = sheets.image;
        if (s.width != kSheetWidth || s.height != kSheetHeight)
            return Fail(in, "the picture is " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                                " pixels, not the sheet's " + std::to_string(kSheetWidth) + " x " +
                                std::to_string(kSheetHeight) + " (--force packs it all the same)");
        if (!sheets.hasAlpha)
            return Fail(in, "no transparency: the figures need a transparent background, drawn as a PNG with an "
                            "alpha channel (--force packs it all the same)");
        // Differs from the test above: a PNG can have an alpha channel while every pixel has an
        // alpha of 128 or more, which leaves no background at all.
        if (!sheets.anyOutside)
            return Fail(in, "no transparent pixel: the figures need a transparent background around them "
                            "(--force packs it all the same)");
    }
    return 0;
}

// Builds the pair in a fixed order, image first and mask second. InstallCharacterFromPng picks
// them by index, so the order must not change.
std::vector<Packing> SheetPackings(const std::string& in, const PngSheetResult& sheets, const std::string& imageOut,
                                   const std::string& maskOut) {
    std::vector<uint8_t> image = BuildBmpImage(sheets.image), mask = BuildBmpImage(sheets.mask);
    return {{in + " (image)", image.size(), image, imageOut, {}}, {in + " (mask)", mask.size(), mask, maskOut, {}}};
}

int PackPng(const std::string& in, const std::string& imageOut, const std::string& maskOut, bool force) {
    PngSheetResult sheets;
    if (int refused = ReadSheetsOfPng(in, force, &sheets)) return refused;
    // The second number counts the whole colour table, including white added for the background.
    // With 300 colours inside, none of them white, and some background, the inside is reduced to
    // at most 255 and white may make it 256.
    if (sheets.quantized)
        printf("%s: %zu colours inside the outline, reduced to %zu\n", in.c_str(), sheets.sourceColours,
               sheets.image.colours.size());
    std::vector<Packing> packings = SheetPackings(in, sheets, imageOut, maskOut);
    return PackImages(packings);
}

int InstallCharacterFromPng(const std::string& in, bool force, const std::string& tune) {
    PngSheetResult sheets;
    if (int refused = ReadSheetsOfPng(in, force, &sheets)) return refused;
    // The targets stay empty because this path never calls PackImages; the packed bytes are handed
    // to InstallCharacter instead.
    std::vector<Packing> packings = SheetPackings(in, sheets, "", "");
    // Both sheets are packed before InstallCharacter is called, so a refused mask does not leave
    // an image installed without it.
    for (Packing& p : packings)
        if (int refused = PackImage(p)) return refused;
    CharacterFiles files;
    files.picture = in;
    files.image = std::move(packings[0].tgd);
    files.mask = std::move(packings[1].tgd);
    // Empty when no --tune was given; main has already refused a --tune with an empty name, so the
    // two cases cannot be confused here.
    files.tune = tune;
    if (sheets.quantized)
        files.note =
            std::to_string(sheets.sourceColours) + " colours reduced to " + std::to_string(sheets.image.colours.size());
    return InstallCharacter(files);
}

}  // namespace

int main(int argc, char** argv) {
    // The letters are only codes for the switch below. The short option string holds just h, so -h
    // works but the other options have a long form only.
    static const option kOptions[] = {{"raw", no_argument, nullptr, 'r'},
                                      {"force", no_argument, nullptr, 'f'},
                                      {"tune", required_argument, nullptr, 't'},
                                      {"default", no_argument, nullptr, 'd'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'V'},
                                      {nullptr, 0, nullptr, 0}};
    bool raw = false, force = false, help = false, version = false, tuneGiven = false, restore = false;
    std::string tune;
    // The options may come before or after the command; the command and the files keep their order.
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1;) {
        switch (c) {
        case 'r': raw = true; break;
        case 'f': force = true; break;
        // Noted apart from the value, because --tune= is a given option with an empty string.
        case 't': tune = optarg, tuneGiven = true; break;
        case 'd': restore = true; break;
        case 'h': help = true; break;
        case 'V': version = true; break;
        default: {
            // getopt_long names the option in optopt when it knows it but it was given a value.
            const std::string written = argv[optind - 1];
            // For --raw=1, optopt is 'r' and the argument contains '=', so the message names
            // --raw, cut before the sign. A --tune at the end of the line has no value and takes
            // the first branch.
            if (optopt == 't')
                fprintf(stderr, "tgdtool: option --tune takes a file\n");
            else if (optopt != 0 && written.find('=') != std::string::npos)
                fprintf(stderr, "tgdtool: option %s takes no value\n", written.substr(0, written.find('=')).c_str());
            else
                fprintf(stderr, "tgdtool: unknown option '%s'\n", written.c_str());
            return Usage();
        }
        }
    }
    // Help wins over version, and both are answered before a command is required or checked.
    if (help) {
        printf("%s%s", kUsageText, kHelp);
        return 0;
    }
    if (version) {
        printf("tgdtool %s\n", CHIBI_VERSION);
        return 0;
    }
    if (optind >= argc) return Usage();
    std::string command = argv[optind];
    std::vector<std::string> args(argv + optind + 1, argv + argc);
    const bool installs = command == "install-character";
    // An option the command has no use for is an error, not ignored: pack --force IN.bmp OUT.tgd
    // ends in the usage text.
    if ((raw && command != "unpack") || (force && command != "pack-png" && !installs) ||
        ((tuneGiven || restore) && !installs))
        return Usage();
    // Restoring takes nothing else, so a picture, --force or --tune beside --default is refused.
    // Past this line restore is false.
    if (installs && restore) return args.empty() && !force && !tuneGiven ? RestoreDefaultCharacter() : Usage();
    if (installs && args.size() == 1) {
        if (tuneGiven && tune.empty()) return Fail("--tune", "names no file");
        return InstallCharacterFromPng(args[0], force, tune);
    }
    if (command == "info" && args.size() == 1) return Info(args[0]);
    // The number of files is open here, so Unpack checks it itself; the other commands have a
    // fixed count tested in this chain.
    if (command == "unpack") return Unpack(args, raw);
    if (command == "pack" && args.size() == 2) return Pack(args[0], args[1]);
    if (command == "pack-png" && args.size() == 3) return PackPng(args[0], args[1], args[2], force);
    // Reached by an unknown command and by a known one with the wrong number of files.
    return Usage();
}
