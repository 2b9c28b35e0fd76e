// A saver window on a headless screen with no sprites of its own running, for drawing single
// frames and single action steps into its back buffer.
#pragma once
#include "TestSheets.h"
#include "support/SaverHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Opens a saver window on a headless screen and reads its back buffer as plain pixels, so a test
// can find what a draw changed. Open must come first, since the other helpers use the window and
// screen size it sets. A test then usually swaps in generated sheets, fills the buffer with one
// colour, draws, and passes BackBuffer's copy to Drawn with that same colour.
class SpriteFixture : public ::testing::Test {
protected:
    void Open(int width, int height, int girlSize, int background = 1) {
        headless::Install(width, height, 3);
        app.reset(new TestApp);
        window = CreateSaver([&](SaverWindow& w) {
            w.GirlNum = 0;
            w.GirlSize = girlSize;
            w.Background = background;
        });
        screenWidth = width;
        screenHeight = height;
    }
    // The back buffer as 0x00RRGGBB, top row first.
    std::vector<uint32_t> BackBuffer() const {
        std::vector<uint32_t> pixels((size_t)screenWidth * screenHeight);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = screenWidth;
        // A negative height asks for the top row first, so pixel (x, y) sits at y * screenWidth +
        // x.
        info.bmiHeader.biHeight = -screenHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        GetDIBits(backBufferDC.m_hDC, (HBITMAP)backBufferBitmap, 0, (UINT)screenHeight, pixels.data(), &info,
                  DIB_RGB_COLORS);
        for (auto& p : pixels) p &= 0xFFFFFF;
        return pixels;
    }
    void FillBackBuffer(uint32_t colour) {
        CBrush brush;
        // A COLORREF holds red in its low byte: 0x5A6B7C has to become 0x7C6B5A, or red and blue
        // would trade places.
        brush.CreateSolidBrush(RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
        RECT all = {0, 0, screenWidth, screenHeight};
        backBufferDC.FillRect(&all, &brush);
        brush.DeleteObject();
    }

    // The bounding box of the pixels that differ from `background`.
    RECT Drawn(const std::vector<uint32_t>& pixels, uint32_t background) const {
        RECT r = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int y = 0; y < screenHeight; ++y)
            for (int x = 0; x < screenWidth; ++x)
                if (pixels[(size_t)(y * screenWidth + x)] != background) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    // Right and bottom are exclusive: a lone pixel at (5, 7) gives {5, 7, 6, 8}.
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        // With no differing pixel the box is all zeros, so right == 0 means nothing was drawn.
        if (r.left == INT32_MAX) r = RECT{0, 0, 0, 0};
        return r;
    }

    // Replaces whatever sheets the window loaded with the test's own.
    void ReplaceSheets(HGLOBAL image, HGLOBAL mask, int height) {
        // The old handles are freed before being overwritten, as the window's fields are what
        // refers to them here.
        if (window->imageSheet) GlobalFree(window->imageSheet);
        if (window->maskSheet) GlobalFree(window->maskSheet);
        window->imageSheet = image;
        window->maskSheet = mask;
        window->sheetHeight = height;
    }
    // 483 lines hold 3 lines above the first row and 12 rows of 40.
    void UsePlaceSheets(int height = 483) { ReplaceSheets(test_sheets::PlaceSheet(height), test_sheets::WhiteSheet(height), height); }
    void UseCellSheets(int height = 483) {
        ReplaceSheets(test_sheets::CellImageSheet(height), test_sheets::CellMaskSheet(height), height);
    }

    std::unique_ptr<TestApp> app;
    SaverWindow* window = nullptr;
    int screenWidth = 0, screenHeight = 0;
};
