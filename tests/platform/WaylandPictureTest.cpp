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

// Outputs as the compositor gives them: the logical place (xdg-output), the mode and the scale.
struct Given {
    int x, y, width, height, modeWidth, modeHeight, scale;
};
struct LayoutCase {
    const char* name;
    std::vector<Given> outputs;
    int width, height;         // the screen
    std::vector<RECT> areas;   // each output's place on it
    std::vector<int> scales;   // the scale she draws at on each
};

TEST(WaylandLayOutputs, EachOutputGetsItsDevicePixelsAndGapsBetweenOutputsAreLeftOut) {
    const LayoutCase cases[] = {
        {"side by side", {{0, 0, 800, 600, 800, 600, 1}, {800, 0, 640, 480, 640, 480, 1}}, 1440, 600,
         {{0, 0, 800, 600}, {800, 0, 1440, 480}}, {1, 1}},
        {"one below another", {{0, 0, 800, 600, 800, 600, 1}, {0, 600, 640, 480, 640, 480, 1}}, 800, 1080,
         {{0, 0, 800, 600}, {0, 600, 640, 1080}}, {1, 1}},
        {"below, offset to the right", {{0, 0, 800, 600, 800, 600, 1}, {100, 600, 800, 600, 800, 600, 1}}, 900, 1200,
         {{0, 0, 800, 600}, {100, 600, 900, 1200}}, {1, 1}},
        {"far apart", {{0, 0, 800, 600, 800, 600, 1}, {30000, 30000, 1920, 1080, 1920, 1080, 1}}, 2720, 1680,
         {{0, 0, 800, 600}, {800, 600, 2720, 1680}}, {1, 1}},
        {"farther apart, left of the origin", {{-100000, -100000, 800, 600, 800, 600, 1}, {100000, 100000, 1920, 1080, 1920, 1080, 1}},
         2720, 1680, {{0, 0, 800, 600}, {800, 600, 2720, 1680}}, {1, 1}},
        {"scale 2", {{0, 0, 400, 300, 800, 600, 2}}, 800, 600, {{0, 0, 800, 600}}, {2}},
        {"scale 2 beside scale 1", {{0, 0, 400, 300, 800, 600, 2}, {400, 0, 800, 600, 800, 600, 1}}, 1600, 900,
         {{0, 0, 800, 600}, {800, 0, 1600, 600}}, {2, 1}},
        {"scale 2, turned a quarter", {{0, 0, 540, 960, 1920, 1080, 2}}, 1080, 1920, {{0, 0, 1080, 1920}}, {2}},
        {"a fractional scale: the compositor scales", {{0, 0, 1280, 720, 1920, 1080, 2}}, 1280, 720,
         {{0, 0, 1280, 720}}, {1}},
        {"without xdg-output: the mode over the scale", {{0, 0, 0, 0, 800, 600, 2}}, 800, 600, {{0, 0, 800, 600}}, {2}},
        {"an output without a mode yet is left out", {{0, 0, 800, 600, 800, 600, 1}, {0, 0, 0, 0, 0, 0, 1}}, 800, 600,
         {{0, 0, 800, 600}, {0, 0, 0, 0}}, {1, 1}},
    };
    for (const LayoutCase& c : cases) {
        std::vector<WaylandOutput> outputs;
        for (const Given& g : c.outputs) {
            WaylandOutput o;
            o.x = g.x, o.y = g.y, o.width = g.width, o.height = g.height, o.modeWidth = g.modeWidth,
            o.modeHeight = g.modeHeight, o.scale = g.scale, o.logical = g.width > 0;
            outputs.push_back(o);
        }
        int width = 0, height = 0;
        WaylandLayOutputs(&outputs, &width, &height);
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
        for (size_t i = 0; i < outputs.size(); ++i) {
            const RECT& a = outputs[i].area;
            const RECT& e = c.areas[i];
            EXPECT_TRUE(a.left == e.left && a.top == e.top && a.right == e.right && a.bottom == e.bottom)
                << c.name << ": output " << i << " at " << a.left << "," << a.top << "-" << a.right << "," << a.bottom;
            EXPECT_EQ(outputs[i].bufferScale, c.scales[i]) << c.name << ": output " << i;
        }
    }
}

// One picture of the whole layout (a portal's): each output gets the part where it lies, at the
// density of its own place on the screen.
TEST(WaylandPlaceLayoutPicture, EachOutputGetsItsOwnPartOfTheLayoutsPicture) {
    // Pixel (x, y) of the picture is y << 4 | x.
    auto picture = [](int width, int height) {
        std::vector<uint32_t> p;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) p.push_back((uint32_t)(y << 4 | x));
        return p;
    };
    auto output = [](int x, int y, int w, int h, int scale) {
        WaylandOutput o;
        o.x = x, o.y = y, o.width = w, o.height = h, o.modeWidth = w * scale, o.modeHeight = h * scale,
        o.scale = scale, o.logical = true;
        return o;
    };
    const uint32_t z = 0x777777;
    struct Case {
        const char* name;
        std::vector<WaylandOutput> outputs;
        int pictureWidth, pictureHeight;
        std::vector<uint32_t> expected;  // the 4 x 2 screen
    } cases[] = {
        {"side by side", {output(0, 0, 2, 2, 1), output(2, 0, 2, 2, 1)}, 4, 2,
         {0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13}},
        {"one below another", {output(0, 0, 4, 1, 1), output(0, 1, 4, 1, 1)}, 4, 2,
         {0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13}},
        {"the picture at twice the scale", {output(0, 0, 2, 2, 1), output(2, 0, 2, 2, 1)}, 8, 4,
         {0x00, 0x02, 0x04, 0x06, 0x20, 0x22, 0x24, 0x26}},
        {"a scale-2 output beside one of scale 1", {output(0, 0, 1, 1, 2), output(1, 0, 2, 1, 1)}, 3, 1,
         {0x00, 0x00, 0x01, 0x02, 0x00, 0x00, z, z}},
        {"far apart: the gap's part of the picture is nowhere", {output(0, 0, 2, 1, 1), output(6, 1, 2, 1, 1)}, 8, 2,
         {0x00, 0x01, z, z, z, z, 0x16, 0x17}},
    };
    for (const Case& c : cases) {
        std::vector<WaylandOutput> outputs = c.outputs;
        int width, height;
        WaylandLayOutputs(&outputs, &width, &height);
        ASSERT_LE(width, 4) << c.name;
        ASSERT_LE(height, 2) << c.name;
        std::vector<uint32_t> screen(8, z);
        SurfaceView view{4, 2, 4, screen.data()};
        std::vector<uint32_t> p = picture(c.pictureWidth, c.pictureHeight);
        WaylandPlaceLayoutPicture(p.data(), c.pictureWidth, c.pictureHeight, outputs, view);
        EXPECT_EQ(screen, c.expected) << c.name;
    }
}

}  // namespace
