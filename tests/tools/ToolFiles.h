// tgdtool as its users run it, in a directory of the test case's own: the files it reads and
// writes there, and the pictures it is given.
#pragma once
#include "support/TgdFixtures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tool_files {

using fixture::Bytes;

// A directory of the test case's own, inside the case's private directory.
inline std::string Dir() {
    static std::string dir, under;
    if (under != getenv("XDG_CONFIG_HOME")) {
        under = getenv("XDG_CONFIG_HOME");
        std::string pattern = under + "/tool-XXXXXX";
        dir = mkdtemp(&pattern[0]);
    }
    return dir;
}

inline std::string PathOf(const std::string& name) { return Dir() + "/" + name; }

inline void Write(const std::string& name, const Bytes& bytes) {
    FILE* f = fopen(PathOf(name).c_str(), "wb");
    ASSERT_TRUE(f);
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline Bytes Read(const std::string& name) {
    Bytes b;
    FILE* f = fopen(PathOf(name).c_str(), "rb");
    if (!f) return b;
    int c;
    while ((c = fgetc(f)) != EOF) b.push_back((uint8_t)c);
    fclose(f);
    return b;
}

inline bool Exists(const std::string& name) {
    FILE* f = fopen(PathOf(name).c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
}

struct ToolRun {
    int code = -1;
    std::string out, err;
};

// Runs tgdtool in the test directory with the arguments as given (file names are relative).
inline ToolRun Tool(const std::string& args) {
    std::string command = "cd '" + Dir() + "' && '" + std::string(getenv("CHIBI_BIN")) + "/tgdtool' " + args +
                          " >stdout.txt 2>stderr.txt";
    ToolRun r;
    int status = system(command.c_str());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Bytes out = Read("stdout.txt"), err = Read("stderr.txt");
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    return r;
}

inline int Lines(const std::string& text) { return (int)std::count(text.begin(), text.end(), '\n'); }

inline void WritePng(const std::string& name, int width, int height, const std::vector<uint8_t>& rgba,
                     png_uint_32 format = PNG_FORMAT_RGBA) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)width;
    png.height = (png_uint_32)height;
    png.format = format;
    ASSERT_TRUE(png_image_write_to_file(&png, PathOf(name).c_str(), 0, rgba.data(), 0, nullptr)) << png.message;
}

// A sheet of 256 x 483 with transparency around a figure in its first cell.
inline std::vector<uint8_t> SheetRgba(int width, int height, uint8_t outsideAlpha) {
    std::vector<uint8_t> rgba(4 * (size_t)width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[4 * ((size_t)y * width + x)];
            bool figure = x >= 8 && x < 24 && y >= 10 && y < 40;
            p[0] = figure ? 200 : 0, p[1] = figure ? 90 : 0, p[2] = 120;
            p[3] = figure ? 255 : outsideAlpha;
        }
    return rgba;
}

}  // namespace tool_files
