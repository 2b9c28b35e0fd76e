/*
 * Pins rand to one exact sequence for seed 1 and to results within 0 to 32767, and lstrcmpiA to an
 * ordering that ignores letter case.
 */
#include "platform/win32.h"

#include <gtest/gtest.h>

TEST(Runtime, GeneratorSeededWithOneGivesTheRunTimeLibrarySequence) {
    srand(1);
    EXPECT_EQ(rand(), 41);
    EXPECT_EQ(rand(), 18467);
    EXPECT_EQ(rand(), 6334);
    EXPECT_EQ(rand(), 26500);
}

TEST(Runtime, GeneratorResultsAreFifteenBits) {
    srand(0xFFFFFFFFu);
    for (int i = 0; i < 10000; ++i) {
        int r = rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST(Runtime, CaseInsensitiveComparisonIgnoresOnlyLetterCase) {
    EXPECT_EQ(lstrcmpiA("c", "C"), 0);
    EXPECT_EQ(lstrcmpiA("/S", "/s"), 0);
    EXPECT_NE(lstrcmpiA("cc", "c"), 0);
    EXPECT_NE(lstrcmpiA("c:1234", "c"), 0);
    // By character code 'a' (97) would follow 'B' (66); with case ignored it comes first.
    EXPECT_LT(lstrcmpiA("a", "B"), 0);
}
