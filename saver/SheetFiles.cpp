// The saver's two sheets: the image sheet and its mask, each from its own file under the install
// directory, read for the chosen background.
#include "SaverWindow.h"

#include "../image/TgdReader.h"

namespace {

void LoadSheet(SaverWindow& window, const char* relativePath, int (SaverWindow::*read)(HANDLE)) {
    AssetPath path = window.BuildAssetPath(relativePath);
    HANDLE file = CreateFileA(path.text, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    (window.*read)(file);
    CloseHandle(file);
}

}  // namespace

void SaverWindow::LoadImageSheet() { LoadSheet(*this, "SSaver\\tgd\\8bit\\mofcb.tgd", &SaverWindow::ReadImageSheet); }

void SaverWindow::LoadMaskSheet() { LoadSheet(*this, "SSaver\\tgd\\8bit\\mofcb_m.tgd", &SaverWindow::ReadMaskSheet); }

int SaverWindow::ReadImageSheet(HANDLE file) {
    return ReadTgdSheet(file, {Background, systemPalette, m_hWnd}, &imageSheet, &imagePalette, &sheetHeight);
}

int SaverWindow::ReadMaskSheet(HANDLE file) {
    return ReadTgdSheet(file, {Background, systemPalette, m_hWnd}, &maskSheet, &maskPalette, nullptr);
}
