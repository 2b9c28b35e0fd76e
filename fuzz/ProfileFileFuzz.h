// What the profile fuzzers share: one private directory per process, and a profile file in it
// that holds exactly the bytes a case gives.
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace fuzz {

// A new directory under $TMPDIR (the test command gives each fuzzer one that it removes).
inline std::string MakeFuzzDirectory() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/chibi-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) abort();
    return pattern;
}

inline const std::string& ProfileDirectory() {
    static const std::string dir = MakeFuzzDirectory();
    return dir;
}

// The file's path, as the profile calls take it.
inline std::string PutProfile(const std::string& bytes) {
    std::string path = ProfileDirectory() + "/case.ini";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) abort();
    return path;
}

inline std::string ProfileBytes(const std::string& path) {
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) abort();
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

}  // namespace fuzz
