// How a compositor's picture of an output lands on the saver's screen: its pixel format, its row
// order and its size (a scaled output's picture is larger than its place) all come from the
// compositor, and each output's picture goes to that output's place only.
#include "platform/posix/backend/wayland/wayland_display.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PlaceCase {
    const char* name;
    int width, height;  // of the compositor's picture
    bool swapRedBlue, bottomUp;
    RECT area;          // on a 4x2 screen
    std::vector<uint32_t> expected;  // the screen afterwards, rows top first
};

// The compositor's picture: pixel (x, y) is 0xAA0000yx in its own order (alpha on top, which the
// screen never keeps), red in the low byte where the format is a BGR one.
std::vector<uint32_t> Picture(int width, int height) {
    std::vector<uint32_t> p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.push_back(0xAA000000u | (uint32_t)(y << 4 | x));
    return p;
}

TEST(WaylandPlacePicture, EachOutputsPictureLandsInItsPlaceInOurPixelOrder) {
    const uint32_t z = 0x00777777;  // what the screen held
    const PlaceCase cases[] = {
        {"same size, XRGB", 4, 2, false, false, {0, 0, 4, 2}, {0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13}},
        {"bottom row first", 4, 2, false, true, {0, 0, 4, 2}, {0x10, 0x11, 0x12, 0x13, 0x00, 0x01, 0x02, 0x03}},
        {"red in the low byte", 2, 1, true, false, {0, 0, 2, 1}, {0x000000, 0x010000, z, z, z, z, z, z}},
        {"an output of twice the scale: every other pixel", 4, 2, false, false, {2, 0, 4, 1},
         {z, z, 0x00, 0x02, z, z, z, z}},
        {"the second output's place only", 2, 2, false, false, {2, 0, 4, 2}, {z, z, 0x00, 0x01, z, z, 0x10, 0x11}},
        {"a place past the screen's edge is cut", 2, 2, false, false, {3, 1, 5, 3}, {z, z, z, z, z, z, z, 0x00}},
    };
    for (const PlaceCase& c : cases) {
        std::vector<uint32_t> screen(8, z);
        SurfaceView view{4, 2, 4, screen.data()};
        std::vector<uint32_t> picture = Picture(c.width, c.height);
        WaylandPlacePicture(reinterpret_cast<const uint8_t*>(picture.data()), c.width, c.height, c.width * 4,
                            c.swapRedBlue, c.bottomUp, view, c.area);
        EXPECT_EQ(screen, c.expected) << c.name;
    }
}

TEST(WaylandPlacePicture, APictureOfNoSizeLeavesTheScreenAsItWas) {
    std::vector<uint32_t> screen(8, 0x123456);
    SurfaceView view{4, 2, 4, screen.data()};
    uint32_t pixel = 0xFFFFFFFF;
    WaylandPlacePicture(reinterpret_cast<const uint8_t*>(&pixel), 0, 0, 0, false, false, view, RECT{0, 0, 4, 2});
    WaylandPlacePicture(reinterpret_cast<const uint8_t*>(&pixel), 1, 1, 4, false, false, view, RECT{2, 0, 2, 2});
    EXPECT_EQ(screen, std::vector<uint32_t>(8, 0x123456));
}

}  // namespace
