// The framework's classes over the platform, without the saver.
#include "platform/framework/dialog.h"
#include "platform/posix/headless.h"

#include <gtest/gtest.h>

namespace {

// A dialog class with a template that does not exist cannot be made.
TEST(DialogFramework, DoModalWithoutItsTemplateGivesMinusOne) {
    headless::Install(320, 240);
    CDialog dialog(999, nullptr);
    EXPECT_EQ(dialog.DoModal(), -1);
}

}  // namespace
