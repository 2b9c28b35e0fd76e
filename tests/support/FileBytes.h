// Whole files as bytes, for tests that check what lands in a file.
#pragma once
#include <stdio.h>

#include <string>

// The file's bytes; empty when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
    std::string s;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
        fclose(f);
    }
    return s;
}

// Replaces the file by exactly these bytes.
inline bool WriteBytes(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}
