// The saver's sheet loaders: the image sheet, then the mask, from the install directory, the
// decoder's ring carried from the one to the other.
#include "support/SaverHarness.h"
#include "support/SheetFiles.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

using fixture::Bytes;
using fixture::Dib;

namespace {

struct Loader {
    Loader() {
        headless::Install(640, 480, 1);
        window = new SaverWindow;
        window->Background = 1;
        dir = fixture::TempDir();
    }
    ~Loader() {
        if (window->imageSheet) GlobalFree(window->imageSheet);
        if (window->maskSheet) GlobalFree(window->maskSheet);
        delete window;
    }

    // What the saver does at start: both sheets from the install directory `from`.
    void LoadBoth(const std::string& from) {
        install = from;
        window->installDir = install.c_str();
        window->endsInBackslash = 0;
        window->LoadImageSheet();
        window->LoadMaskSheet();
    }

    TestApp app;
    SaverWindow* window;
    std::string dir;
    std::string install;
};

}  // namespace

TEST(SheetFiles, LoadersReadImageThenMaskFromTheInstallDirectoryWithTheRingCarriedOver) {
    Loader r;
    std::string tgd = r.dir + "/SSaver/tgd/8bit";
    ASSERT_EQ(system(("mkdir -p '" + tgd + "'").c_str()), 0);
    Bytes image = fixture::Image(Dib{40, 4, 2, 8});
    fixture::WriteFile(tgd + "/mofcb.tgd", fixture::LiteralFile(image));
    // The mask file holds nothing but copies of what the image's decode left in the ring.
    fixture::Stream s;
    for (size_t at = 0; at < image.size(); at += 17) {
        size_t n = std::min<size_t>(17, image.size() - at);
        if (n < 2) {
            s.Literal(image[at]);
            continue;
        }
        s.Copy((int)(1 + at), (int)n - 2);
    }
    fixture::WriteFile(tgd + "/mofcb_m.tgd", fixture::File(fixture::Payload((uint32_t)image.size(), s.End().bytes())));
    r.LoadBoth(r.dir);
    ASSERT_NE(r.window->imageSheet, nullptr);
    ASSERT_NE(r.window->maskSheet, nullptr);
    EXPECT_EQ(fixture::Block(r.window->maskSheet), fixture::Block(r.window->imageSheet));
    EXPECT_EQ(r.window->sheetHeight, 2);
}

TEST(SheetFiles, MissingFilesLeaveTheSheetsAbsent) {
    Loader r;
    r.LoadBoth(r.dir + "/nowhere");
    EXPECT_EQ(r.window->imageSheet, nullptr);
    EXPECT_EQ(r.window->maskSheet, nullptr);
}

TEST(SheetFiles, APipeOrADirectoryInASheetsPlaceLeavesItAbsentWithoutWaiting) {
    Loader r;
    std::string tgd = r.dir + "/SSaver/tgd/8bit";
    ASSERT_EQ(system(("mkdir -p '" + tgd + "'").c_str()), 0);
    ASSERT_EQ(mkfifo((tgd + "/mofcb.tgd").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((tgd + "/mofcb_m.tgd").c_str(), 0700), 0);
    r.LoadBoth(r.dir);
    EXPECT_EQ(r.window->imageSheet, nullptr);
    EXPECT_EQ(r.window->maskSheet, nullptr);
}
