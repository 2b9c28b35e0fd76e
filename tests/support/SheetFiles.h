// Sheet files on disk and sheets in memory, for the tests of the reader and the loaders.
#pragma once
#include "platform/win32.h"
#include "support/TgdFixtures.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace fixture {

// A new directory under the test's private configuration directory.
inline std::string TempDir() {
    std::string pattern = std::string(getenv("XDG_CONFIG_HOME")) + "/sheets-XXXXXX";
    return mkdtemp(&pattern[0]);
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// A sheet's bytes, as the reader left them.
inline Bytes Block(HGLOBAL sheet) {
    const uint8_t* at = (const uint8_t*)GlobalLock(sheet);
    Bytes b(at, at + GlobalSize(sheet));
    GlobalUnlock(sheet);
    return b;
}

}  // namespace fixture
