// The recorder's frames against a renderer of our own: from the trace alone (each tick draws the
// slots as the previous line left them, in the previous line's draw order) and the unpacked
// sheets, this file composes every frame pixel by pixel, without the platform's blit, and the
// recorder's PNGs must equal it exactly, over black and over a desktop picture.
#include "RunProgram.h"
#include "tools/record/PictureFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// An unset variable becomes an empty string, so callers can join it to a path or test it with
// empty().
std::string Env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

// The fields stand in the order of the trace's numbers; ReadTrace fills them by position, so
// reordering them would swap values silently.
struct Slot {
    int action, tick, x, y, column, phase, direction;
};
// The state a tick leaves behind. The draw order holds indices into the slots, with the sprite
// drawn last on top.
struct TraceLine {
    int tick;
    std::vector<Slot> slots;
    std::vector<int> drawOrder;
};

// Collects the whole numbers of a line and ignores the rest of the text, so only their order
// matters. It would go wrong if a key contained a digit or a value had a fraction.
std::vector<TraceLine> ReadTrace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::vector<int> numbers;
        for (size_t i = 0; i < text.size();) {
            if (text[i] == '-' || (text[i] >= '0' && text[i] <= '9')) {
                size_t end = 0;
                numbers.push_back(std::stoi(text.substr(i), &end));
                // stoi reports how many characters it used, the minus sign included, so "-12"
                // moves the position by 3.
                i += end;
            } else {
                ++i;
            }
        }
        TraceLine line;
        line.tick = numbers.at(0);
        for (int s = 0; s < 50; ++s) {
            // One tick number, then 7 values a slot: slot 49 starts at 344 and ends at 350, so the
            // draw order begins at 351. With at(), a line too short for its slots throws.
            const int* v = &numbers.at((size_t)(1 + 7 * s));
            line.slots.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
        }
        line.drawOrder.assign(numbers.begin() + 351, numbers.end());
        lines.push_back(line);
    }
    return lines;
}

// What each action draws, from the slot as it stands when the tick begins.
struct FrameChoice {
    int row, width;
    bool mirrored;
};
FrameChoice ChooseFrame(const Slot& s) {
    // Indexed by the action, which must lie between 0 and 14.
    static const FrameChoice shared[15] = {{0, 32, false}, {1, 32, false}, {1, 32, true},  {4, 32, false},
                                           {2, 32, false}, {2, 32, true},  {3, 32, false}, {3, 32, true},
                                           {5, 32, false}, {9, 32, false}, {6, 40, false}, {6, 40, true},
                                           {10, 32, false}, {7, 32, false}, {7, 32, true}};
    FrameChoice f = shared[s.action];
    // These two actions start with a frame 40 pixels wide and change to the usual 32 after phase
    // 5; the mirroring stays as the table gives it.
    if ((s.action == 10 || s.action == 11) && s.phase > 5) f.row = 8, f.width = 32;
    // This action picks its row by direction: direction 1 draws row 11.
    if (s.action == 12) f.row = 10 + s.direction;
    return f;
}

// Mask ORed, then image ANDed, each sheet pixel a size x size block; row r starts 3 + 40 r lines
// from the sheet's top; a mirrored frame reads leftwards from its column.
void DrawSprite(Picture* screen, const Picture& image, const Picture& mask, const Slot& s, int size) {
    FrameChoice f = ChooseFrame(s);
    for (int dy = 0; dy < 40 * size; ++dy) {
        const int y = s.y + dy;
        const int line = 3 + 40 * f.row + dy / size;
        if (y < 0 || y >= screen->height || line >= image.height) continue;
        for (int dx = 0; dx < f.width * size; ++dx) {
            const int x = s.x + dx;
            // A mirrored frame is given by its rightmost column: starting at 31 with a width of
            // 32, it reads 31 down to 0.
            const int column = f.mirrored ? s.column - dx / size : s.column + dx / size;
            // Clips each pixel on its own, so a sprite partly off the screen keeps its visible
            // part.
            if (x < 0 || x >= screen->width || column < 0 || column >= image.width) continue;
            uint32_t& p = screen->pixels[(size_t)(y * screen->width + x)];
            // The order matters: a white mask first turns the pixel white, and the AND then leaves
            // the image's colour. With a black mask and a white image the pixel stays as it was.
            p = (p | mask.pixels[(size_t)(line * mask.width + column)]) & image.pixels[(size_t)(line * image.width + column)];
        }
    }
}

class TraceRender : public ::testing::Test {
protected:
    void SetUp() override {
        bin = Env("CHIBI_BIN");
        sheets = bin + "/../share/chibisaver/drive_c/Program Files/kumorine2/SSaver/tgd/8bit/";
        struct stat st;
        // Without the built sheets there is nothing to compare, so the tests are skipped, not
        // failed.
        if (bin.empty() || stat((sheets + "mofcb.tgd").c_str(), &st) != 0) GTEST_SKIP() << "no built sheets";
        std::string pattern = Env("XDG_CONFIG_HOME") + "/render-XXXXXX";
        ASSERT_TRUE(mkdtemp(&pattern[0]));
        dir = pattern;
        // The sheets come through tgdtool, so these tests check the drawing and not the unpacking.
        ASSERT_EQ(0, RunProgram({bin + "/tgdtool", "unpack", sheets + "mofcb.tgd", dir + "/image.bmp", sheets + "mofcb_m.tgd",
                          dir + "/mask.bmp"}));
        std::string error;
        ASSERT_TRUE(ReadPicture(dir + "/image.bmp", &image, &error)) << error;
        ASSERT_TRUE(ReadPicture(dir + "/mask.bmp", &mask, &error)) << error;
    }

    // Records, renders every tick independently and compares.
    void Check(const std::string& screenSize, int width, int height, int ticks, int girls, int size,
               const Picture* desktop) {
        // The fixed seed makes each run draw the same scene, so a reported tick can be looked at
        // again.
        std::vector<std::string> args = {bin + "/chibisaver-record", "--screen", screenSize, "--seed", "11",
                                         "--ticks", std::to_string(ticks), "--girls", std::to_string(girls),
                                         "--girl-size", std::to_string(size), "--frames", dir + "/out",
                                         "--trace", dir + "/trace.jsonl"};
        if (desktop) {
            std::string error;
            ASSERT_TRUE(WritePng(dir + "/desktop.png", desktop->pixels.data(), desktop->width, desktop->height, &error));
            args.insert(args.end(), {"--background", "0", "--desktop", dir + "/desktop.png"});
        }
        ASSERT_EQ(0, RunProgram(args));
        std::vector<TraceLine> trace = ReadTrace(dir + "/trace.jsonl");
        // The trace has one line more than there are ticks, for the state before the first.
        // Checked before the loop uses the lines by index.
        ASSERT_EQ((size_t)ticks + 1, trace.size());
        for (int t = 1; t <= ticks; ++t) {
            const TraceLine& before = trace[(size_t)t - 1];
            Picture expected;
            expected.width = width;
            expected.height = height;
            expected.pixels.assign((size_t)width * height, 0);
            // The desktop picture lies unscaled in the top left corner. What it does not cover
            // stays black, and what sticks out is cut off.
            if (desktop)
                for (int y = 0; y < std::min(height, desktop->height); ++y)
                    for (int x = 0; x < std::min(width, desktop->width); ++x)
                        expected.pixels[(size_t)(y * width + x)] = desktop->pixels[(size_t)(y * desktop->width + x)];
            for (int slot : before.drawOrder) DrawSprite(&expected, image, mask, before.slots[(size_t)slot], size);
            char name[32];
            snprintf(name, sizeof name, "/out/frame_%05d.png", t);
            Picture got;
            std::string error;
            ASSERT_TRUE(ReadPicture(dir + name, &got, &error)) << error;
            // The sizes must agree first, because the comparison below uses one index for both
            // pictures.
            ASSERT_EQ(width, got.width);
            ASSERT_EQ(height, got.height);
            size_t differing = 0, first = 0;
            // The increment counts each difference but passes the test only while the count was
            // still 0, so the first position is kept for the message.
            for (size_t i = 0; i < got.pixels.size(); ++i)
                if (got.pixels[i] != expected.pixels[i] && !differing++) first = i;
            ASSERT_EQ(0u, differing) << "tick " << t << ", first at (" << first % (size_t)width << ", "
                                     << first / (size_t)width << ")";
        }
    }

    std::string bin, sheets, dir;
    Picture image, mask;
};

}  // namespace

TEST_F(TraceRender, FiftySpritesOverBlackAtSizeOne) { Check("320x240", 320, 240, 120, 50, 1, nullptr); }

namespace {
// A picture smaller than the screen, with detail in every pixel: the rest stays black.
Picture DesktopPicture() {
    Picture desktop;
    desktop.width = 300;
    desktop.height = 200;
    for (int y = 0; y < desktop.height; ++y)
        for (int x = 0; x < desktop.width; ++x)
            desktop.pixels.push_back((uint32_t)(x * 255 / 299) << 16 | (uint32_t)(y * 255 / 199) << 8 |
                                     (uint32_t)((x * 7 + y * 13) & 0xFF));
    return desktop;
}
}  // namespace

TEST_F(TraceRender, FiftySpritesOverADesktopPictureAtSizeOne) {
    Picture desktop = DesktopPicture();
    Check("320x240", 320, 240, 120, 50, 1, &desktop);
}

TEST_F(TraceRender, TwentySpritesOverADesktopPictureAtSizeTwo) {
    Picture desktop = DesktopPicture();
    // At size 2 each sheet pixel covers four screen pixels, which tests the scaling and the
    // clipping of larger sprites.
    Check("320x240", 320, 240, 60, 20, 2, &desktop);
}
