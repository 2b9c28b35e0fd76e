// The sprite sheets: their layout, the transparency the two blit passes rely on, and the frames.
#include "ArtFiles.h"

#include "Assets.h"
#include "Sheet.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

using namespace arttest;

namespace arttest {
// Checks the drawn sheets pixel by pixel after a round trip through ReadSheet. Both() holds the
// image and the mask for all the tests, and the frame helpers turn a row and a frame number into
// sheet coordinates, so a change of layout must be made in them first. The mask decides what is
// opaque; the image gives the colours. ReadFileBytes gives empty bytes for a file that cannot be
// opened, which the install tree test takes as a sheet that was not built.
Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace arttest

namespace {

const Colour kWhite{255, 255, 255}, kBlack{0, 0, 0};

// White in the mask means opaque, black means transparent.
struct Sheets {
    Sheet image = ReadSheet(artgen::ImageSheetBmp());
    Sheet mask = ReadSheet(artgen::MaskSheetBmp());
    bool opaque(int x, int y) const { return mask.at(x, y) == kWhite; }
};

// The sheets are drawn and parsed once, on the first call, and shared read-only from then on.
const Sheets& Both() {
    static Sheets s;
    return s;
}

// Frames per row and their width, as the sprite actions read them.
const int kFrames[12] = {8, 8, 8, 8, 8, 7, 3, 8, 5, 7, 5, 5};
// Row 6 has the wide frames: three of 40 pixels take up 120 of the 256 columns.
int FrameWidth(int row) { return row == 6 ? 40 : 32; }
// Three empty lines come first, then rows 40 high: row 11 starts at 443 and ends at 483, the
// sheet's height.
int RowTop(int row) { return 3 + 40 * row; }

int OpaqueIn(int left, int top, int width, int height) {
    int n = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) n += Both().opaque(x, y);
    return n;
}

// Counts the pixels whose colour differs between two frames of a row. Transparent pixels are white
// in the image, so a moved outline counts as well as a changed colour.
int Differences(int row, int a, int b) {
    int w = FrameWidth(row), n = 0;
    for (int y = RowTop(row); y < RowTop(row) + 40; ++y)
        for (int x = 0; x < w; ++x) n += !(Both().image.at(a * w + x, y) == Both().image.at(b * w + x, y));
    return n;
}

}  // namespace

TEST(Sheet, BothSheetsAre256By483At8BitsWith256Colours) {
    for (const Sheet* s : {&Both().image, &Both().mask}) {
        EXPECT_EQ(s->width, 256);
        EXPECT_EQ(s->height, 483);
        EXPECT_EQ(s->bits, 8);
        EXPECT_EQ(s->table.size(), 256u);
    }
    // A set needs an ordering, which Colour's operator< gives by red, then green, then blue.
    std::set<Colour> colours;
    for (int y = 0; y < 483; ++y)
        for (int x = 0; x < 256; ++x) colours.insert(Both().image.at(x, y));
    EXPECT_LE(colours.size(), 256u);
    EXPECT_GT(colours.size(), 10u);  // she is drawn in colour, not as a silhouette
}

TEST(Sheet, MaskIsBlackOrWhiteAndImageIsWhiteExactlyWhereMaskIsBlack) {
    int opaque = 0;
    for (int y = 0; y < 483; ++y)
        for (int x = 0; x < 256; ++x) {
            Colour m = Both().mask.at(x, y), i = Both().image.at(x, y);
            ASSERT_TRUE(m == kWhite || m == kBlack) << x << "," << y;
            // Holds in both directions: white inside the silhouette would fail just as a coloured
            // pixel outside it would. The blit needs the second, since only an AND with white
            // leaves the background as it was.
            EXPECT_EQ(m == kBlack, i == kWhite) << x << "," << y;
            opaque += m == kWhite;
        }
    EXPECT_GT(opaque, 10000);
}

TEST(Sheet, LinesAboveTheFirstRowAndCellsBeyondEachRowAreEmpty) {
    EXPECT_EQ(OpaqueIn(0, 0, 256, 3), 0);
    for (int row = 0; row < 12; ++row) {
        // Row 5 uses 7 * 32 = 224 columns, so the last 32 must be empty. A row of eight frames
        // leaves a width of 0 and passes.
        int used = kFrames[row] * FrameWidth(row);
        EXPECT_EQ(OpaqueIn(used, RowTop(row), 256 - used, 40), 0) << "row " << row;
    }
}

// A mirrored 32-pixel frame is read from its column c down to c - 31, one column off the
// frame's own cell: the guard columns keep a neighbour's pixels out of it.
TEST(Sheet, FirstAndLastColumnOfEvery32PixelFrameAreTransparent) {
    for (int row = 0; row < 12; ++row) {
        // Row 6 is laid out in 40-pixel frames, so columns counted in steps of 32 would cut
        // through them.
        if (row == 6) continue;
        // Goes over all eight cells, not just the used ones.
        for (int f = 0; f < 8; ++f) {
            EXPECT_EQ(OpaqueIn(32 * f, RowTop(row), 1, 40), 0) << "row " << row << " frame " << f;
            EXPECT_EQ(OpaqueIn(32 * f + 31, RowTop(row), 1, 40), 0) << "row " << row << " frame " << f;
        }
    }
}

TEST(Sheet, EveryFrameHoldsAWholeCharacter) {
    for (int row = 0; row < 12; ++row)
        for (int f = 0; f < kFrames[row]; ++f) {
            int w = FrameWidth(row), n = OpaqueIn(f * w, RowTop(row), w, 40);
            EXPECT_GT(n, 350) << "row " << row << " frame " << f;
            // Three quarters of a 32 by 40 cell is 960 pixels; the wide frames of row 6 are held
            // to the same limit.
            EXPECT_LT(n, 32 * 40 * 3 / 4) << "row " << row << " frame " << f;
        }
}

// Her silhouette is closed by a dark line, so she reads over any background and nothing
// light touches the transparent surroundings.
TEST(Sheet, EdgePixelsOfTheSilhouetteAreDark) {
    for (int y = 0; y < 483; ++y)
        for (int x = 0; x < 256; ++x) {
            if (!Both().opaque(x, y)) continue;
            // At the sheet's border the offset becomes 0 and the pixel is compared with itself, so
            // the border alone does not make an edge.
            bool edge = !Both().opaque(x - (x > 0), y) || !Both().opaque(x + (x < 255), y) ||
                        !Both().opaque(x, y - (y > 0)) || !Both().opaque(x, y + (y < 482));
            if (!edge) continue;
            Colour c = Both().image.at(x, y);
            // The weights add up to 10, so the limit is a brightness of 100 out of 255: a grey of
            // 99 gives 990 and passes, a grey of 100 fails.
            EXPECT_LT(c.r * 3 + c.g * 6 + c.b, 1000) << "light edge pixel at " << x << "," << y;
        }
}

// Each frame is her in one piece; at most one small mark (a note, a drop, a "!") floats beside her.
TEST(Sheet, EveryFrameIsOneFigureWithAtMostOneSmallMarkBesideIt) {
    for (int row = 0; row < 12; ++row)
        for (int f = 0; f < kFrames[row]; ++f) {
            const int w = FrameWidth(row), left = f * w, top = RowTop(row);
            // A label of 0 means not visited yet; any other value means already counted. sizes
            // gets one entry for each separate piece.
            std::vector<int> label(static_cast<size_t>(w * 40), 0), sizes;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < w; ++x) {
                    if (!Both().opaque(left + x, top + y) || label[static_cast<size_t>(y * w + x)] != 0) continue;
                    sizes.push_back(0);
                    std::vector<std::pair<int, int>> todo{{x, y}};
                    label[static_cast<size_t>(y * w + x)] = static_cast<int>(sizes.size());
                    while (!todo.empty()) {
                        // Copied out before pop_back, which ends the life of the stack's element.
                        auto [px, py] = todo.back();
                        todo.pop_back();
                        ++sizes.back();
                        // Diagonal neighbours count as joined, so a line one pixel wide that runs
                        // aslant does not fall into pieces.
                        for (int dy = -1; dy <= 1; ++dy) {
                            for (int dx = -1; dx <= 1; ++dx) {
                                int ax = px + dx, ay = py + dy;
                                // The fill stays inside the frame's own cell, so a figure is not
                                // joined to its neighbour on the sheet.
                                if (ax < 0 || ay < 0 || ax >= w || ay >= 40) continue;
                                int& l = label[static_cast<size_t>(ay * w + ax)];
                                if (l == 0 && Both().opaque(left + ax, top + ay)) {
                                    // Marked when pushed, not when popped, so a pixel reached from
                                    // several sides is counted once. Only its being non-zero
                                    // matters here, not which piece it belongs to.
                                    l = 1;
                                    todo.push_back({ax, ay});
                                }
                            }
                        }
                    }
                }
            ASSERT_GE(sizes.size(), 1u) << "row " << row << " frame " << f;
            EXPECT_LE(sizes.size(), 2u) << "row " << row << " frame " << f;
            if (sizes.size() == 2) {
                // The smaller piece is the mark, whichever of the two the scan met first.
                EXPECT_LE(std::min(sizes[0], sizes[1]), 40) << "row " << row << " frame " << f;
            }
        }
}

TEST(Sheet, WalksAndTheRunChangeOnEveryFrameAndTheRestingLoopIsCalm) {
    // These are rows with a full eight frames, so the remainder also compares frame 7 with frame
    // 0, where the loop closes.
    for (int row : {0, 1, 2, 3, 4, 7})
        for (int f = 0; f < 8; ++f) EXPECT_GT(Differences(row, f, (f + 1) % 8), 8) << "row " << row << " frame " << f;
    // The last two of row 8's five frames must differ, but by fewer than 60 pixels.
    int resting = Differences(8, 3, 4);
    EXPECT_GT(resting, 0);
    EXPECT_LT(resting, 60);
}

// (background OR mask) AND image: her colours inside the silhouette, the background outside.
TEST(Sheet, MaskThenImageShowsHerOverBlackAndOverABusyPicture) {
    auto black = [](int, int) { return Colour{0, 0, 0}; };
    auto busy = [](int x, int y) { return Colour{(x * 37 + y * 11) & 255, (x * y * 7 + 91) & 255, (x ^ (y * 5)) & 255}; };
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < 483; ++y)
            for (int x = 0; x < 256; ++x) {
                Colour bg = pass ? busy(x, y) : black(x, y), m = Both().mask.at(x, y), i = Both().image.at(x, y);
                // With a background red of 37: inside, 37 | 255 = 255 and 255 & 200 leaves the
                // image's 200; outside, 37 | 0 = 37 and 37 & 255 leaves 37.
                Colour out{(bg.r | m.r) & i.r, (bg.g | m.g) & i.g, (bg.b | m.b) & i.b};
                ASSERT_EQ(out, Both().opaque(x, y) ? i : bg) << x << "," << y;
            }
}

// Compared picture to picture, so another zlib compressing differently does not matter.
TEST(Sheet, CommittedPreviewMatchesTheGenerator) {
    png_image png;
    // libpng's simplified reader wants the structure zeroed and its version set before the first
    // call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    const std::string path = std::string(CHIBI_SOURCE_DIR) + "/docs/sheet.png";
    ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << path;
    // Set before the buffer is sized, because PNG_IMAGE_SIZE works from the format as well as from
    // the dimensions.
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr));
    // The preview is the sheet enlarged four times, 1024 by 1932. A picture of another size stops
    // here, before memcmp reads as many bytes from the expected pixels as the file gave.
    ASSERT_EQ(png.width, 256u * 4);
    ASSERT_EQ(png.height, 483u * 4);
    std::vector<artgen::Rgba> expected = artgen::SheetPreviewPixels(4);
    EXPECT_TRUE(std::memcmp(pixels.data(), expected.data(), pixels.size()) == 0)
        << "docs/sheet.png is stale: run cmake --build BUILD --target regenerate-res";
}
