// One sprite frame into the back buffer: where it lands, which sheet lines it reads, mirroring,
// the two passes and what each leaves when a sheet is missing, and clipping at the screen edges.
#include "SpriteFixture.h"

using namespace test_sheets;

namespace {
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kGrey = 0x5A6B7C;
}  // namespace

class SpriteBlit : public SpriteFixture {};

TEST_F(SpriteBlit, FramesCoverTheirWidthTimesGirlSizeBy40TimesGirlSize) {
    Open(640, 480, 3);
    UsePlaceSheets();
    struct {
        int width;
        RECT expected;
    } cases[] = {{32, {100, 50, 196, 170}}, {40, {100, 50, 220, 170}}};
    for (auto& c : cases) {
        FillBackBuffer(kBlack);
        window->DrawSpriteFrame(100, 50, 0, 6, c.width, FALSE);
        auto pixels = BackBuffer();
        RECT r = Drawn(pixels, kBlack);
        EXPECT_EQ(c.expected.left, r.left);
        EXPECT_EQ(c.expected.top, r.top);
        EXPECT_EQ(c.expected.right, r.right) << c.width;
        EXPECT_EQ(c.expected.bottom, r.bottom) << c.width;
        // Each sheet pixel fills a 3 x 3 block: row 6 starts at line 243.
        EXPECT_EQ(PlaceColour(5, 243 + 7), pixels[(size_t)((50 + 3 * 7 + 2) * 640 + 100 + 3 * 5 + 1)]);
        EXPECT_EQ(PlaceColour(c.width - 1, 243 + 39), pixels[(size_t)(169 * 640 + r.right - 1)]);
    }
}

TEST_F(SpriteBlit, RowsAreReadFromTheTopOfTheSheet) {
    Open(320, 240, 1);
    UsePlaceSheets(500);
    // With a sheet 500 lines high, row 0 is source y 457: lines 3 to 42; row 11 is source y 17:
    // lines 443 to 482.
    struct {
        int row, firstLine, lastLine;
    } cases[] = {{0, 3, 42}, {5, 203, 242}, {11, 443, 482}};
    for (auto& c : cases) {
        FillBackBuffer(kBlack);
        window->DrawSpriteFrame(10, 20, 64, c.row, 32, FALSE);
        auto pixels = BackBuffer();
        EXPECT_EQ(PlaceColour(64, c.firstLine), pixels[(size_t)(20 * 320 + 10)]) << c.row;
        EXPECT_EQ(PlaceColour(95, c.lastLine), pixels[(size_t)(59 * 320 + 41)]) << c.row;
        EXPECT_EQ(kBlack, pixels[(size_t)(60 * 320 + 10)]);
    }
}

TEST_F(SpriteBlit, MirroredFramesReadLeftwardsFromTheirColumn) {
    Open(320, 240, 2);
    UsePlaceSheets();
    struct {
        int column, width, left, right;
    } cases[] = {{255, 32, 255, 224}, {39, 40, 39, 0}, {79, 40, 79, 40}, {119, 40, 119, 80}, {32, 32, 32, 1}};
    for (auto& c : cases) {
        FillBackBuffer(kBlack);
        window->DrawSpriteFrame(10, 20, c.column, 6, c.width, TRUE);
        auto pixels = BackBuffer();
        RECT r = Drawn(pixels, kBlack);
        EXPECT_EQ(10 + 2 * c.width, r.right) << c.column;
        EXPECT_EQ(PlaceColour(c.left, 243), pixels[(size_t)(20 * 320 + 10)]) << c.column;
        EXPECT_EQ(PlaceColour(c.left, 243), pixels[(size_t)(21 * 320 + 11)]) << c.column;
        EXPECT_EQ(PlaceColour(c.right, 243), pixels[(size_t)(20 * 320 + r.right - 1)]) << c.column;
    }
}

TEST_F(SpriteBlit, MaskThenImageLeavesTheSurroundingsAndShowsTheSprite) {
    Open(320, 240, 2);
    UseCellSheets();
    FillBackBuffer(kGrey);
    window->DrawSpriteFrame(50, 60, 64, 3, 32, FALSE);
    auto pixels = BackBuffer();
    RECT r = Drawn(pixels, kGrey);
    // Only the sprite inside the cell's 4-pixel border shows.
    EXPECT_EQ(50 + 8, r.left);
    EXPECT_EQ(60 + 8, r.top);
    EXPECT_EQ(50 + 56, r.right);
    EXPECT_EQ(60 + 72, r.bottom);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) ASSERT_EQ(CellColour(2, 3), pixels[(size_t)(y * 320 + x)]);
}

TEST_F(SpriteBlit, OnlyTheImageSheetAndsTheSpriteIntoTheBackground) {
    Open(320, 240, 2);
    UseCellSheets();
    GlobalFree(window->maskSheet);
    window->maskSheet = nullptr;
    FillBackBuffer(kGrey);
    window->DrawSpriteFrame(50, 60, 64, 3, 32, FALSE);
    auto pixels = BackBuffer();
    RECT r = Drawn(pixels, kGrey);
    EXPECT_EQ(58, r.left);
    EXPECT_EQ(68, r.top);
    EXPECT_EQ(106, r.right);
    EXPECT_EQ(132, r.bottom);
    EXPECT_EQ(kGrey & CellColour(2, 3), pixels[(size_t)(70 * 320 + 60)]);
    EXPECT_EQ(kGrey, pixels[(size_t)(62 * 320 + 52)]);
}

TEST_F(SpriteBlit, OnlyTheMaskSheetWithNoHeightDrawsNothing) {
    // Without the image sheet, sheetHeight stays 0 and every source rectangle lies below the mask
    // sheet's bottom line.
    Open(320, 240, 2);
    UseCellSheets();
    GlobalFree(window->imageSheet);
    window->imageSheet = nullptr;
    window->sheetHeight = 0;
    FillBackBuffer(kGrey);
    for (int row = 0; row < 12; ++row) window->DrawSpriteFrame(50, 60, 0, row, 32, FALSE);
    EXPECT_EQ(0, Drawn(BackBuffer(), kGrey).right);
}

TEST_F(SpriteBlit, NoSheetsDrawNothingWhileSpritesStillMove) {
    Open(320, 240, 2);
    // The build tree holds real sheets: let go of them.
    GlobalFree(window->imageSheet), window->imageSheet = nullptr;
    GlobalFree(window->maskSheet), window->maskSheet = nullptr;
    FillBackBuffer(kGrey);
    window->action[0] = WalkRight;
    window->x[0] = 100;
    window->y[0] = 50;
    window->column[0] = 0;
    for (int i = 0; i < 3; ++i) window->RunSpriteAction(0);
    EXPECT_EQ(0, Drawn(BackBuffer(), kGrey).right);
    EXPECT_EQ(100 + 3 * 8, window->x[0]);
    EXPECT_EQ(96, window->column[0]);
}

TEST_F(SpriteBlit, FramesAreClippedAtEveryScreenEdge) {
    Open(320, 240, 2);
    UsePlaceSheets();
    // Row 1 starts at line 43; with S = 2 every sheet pixel covers 2 x 2 back-buffer pixels.
    struct {
        int x, y;
        RECT expected;
        int edgeX, edgeY, column, line;  // a back-buffer pixel on the clipped edge, and its source
    } cases[] = {
        {-11, 100, {0, 100, 53, 180}, 0, 100, 5, 43},
        {300, 100, {300, 100, 320, 180}, 319, 100, 9, 43},
        {100, -15, {100, 0, 164, 65}, 100, 0, 0, 43 + 7},
        {100, 205, {100, 205, 164, 240}, 163, 239, 31, 43 + 17},
        {-40, -60, {0, 0, 24, 20}, 0, 0, 20, 43 + 30},
    };
    for (auto& c : cases) {
        FillBackBuffer(kBlack);
        window->DrawSpriteFrame(c.x, c.y, 0, 1, 32, FALSE);
        auto pixels = BackBuffer();
        RECT r = Drawn(pixels, kBlack);
        EXPECT_EQ(c.expected.left, r.left) << c.x << "," << c.y;
        EXPECT_EQ(c.expected.top, r.top) << c.x << "," << c.y;
        EXPECT_EQ(c.expected.right, r.right) << c.x << "," << c.y;
        EXPECT_EQ(c.expected.bottom, r.bottom) << c.x << "," << c.y;
        EXPECT_EQ(PlaceColour(c.column, c.line), pixels[(size_t)(c.edgeY * 320 + c.edgeX)]) << c.x << "," << c.y;
    }
}

TEST_F(SpriteBlit, TheBackBuffersPaletteIsPutBack) {
    Open(320, 240, 1);
    UseCellSheets();
    LOGPALETTE one{0x300, 1, {{1, 2, 3, 0}}};
    window->maskPalette = CreatePalette(&one);
    window->imagePalette = CreatePalette(&one);
    HGDIOBJ before = GetCurrentObject(backBufferDC.m_hDC, OBJ_PAL);
    window->DrawSpriteFrame(10, 10, 0, 0, 32, FALSE);
    EXPECT_EQ(before, GetCurrentObject(backBufferDC.m_hDC, OBJ_PAL));
}
