// Every case of the image tests starts with the sheet decoder as a new process has it: the ring
// all zeros. (Programs with the saver in them get the same from the saver harness.)
#include "image/TgdDecoder.h"

#include <gtest/gtest.h>

namespace {
class DecoderAtStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { tgdDecoder = TgdDecoder{}; }
};

const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DecoderAtStart);
    return true;
}();
}  // namespace
