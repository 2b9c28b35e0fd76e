#include "SaverWindow.h"

// Constructed in this order and destroyed in the reverse order, after the application object.
CDC backBufferDC;
CDC snapshotDC;
CBitmap backBufferBitmap;
CBitmap snapshotBitmap;

namespace {
int Clamp(int value, int lowest, int highest) { return value < lowest ? lowest : value > highest ? highest : value; }
}  // namespace

void FillBackBufferBlack(int width, int height) {
    // A brush made for the fill and deleted after it.
    CBrush black;
    black.CreateSolidBrush(RGB(0, 0, 0));
    RECT all = {0, 0, width, height};
    backBufferDC.FillRect(&all, &black);
    black.DeleteObject();
}

BEGIN_MESSAGE_MAP(SaverWindow, SaverWindowBase)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

SaverWindow::SaverWindow() {
    sheetHeight = 0;
    endsInBackslash = 0;
    imageSheet = nullptr;
    maskSheet = nullptr;
    imagePalette = nullptr;
    maskPalette = nullptr;
    systemPalette = nullptr;
    installDir = "";
    screenWidth = GetSystemMetrics(SM_CXSCREEN);
    screenHeight = GetSystemMetrics(SM_CYSCREEN);

    // A hand-edited file can hold any value. The sprite table has 50 slots, and the seeding needs
    // the sprite's footprint to fit on the screen, so those two are held within what works.
    // The seeding needs the size, so it is read first and the others after the seeding.
    CWinApp& app = *AfxGetApp();
    SaverSettings settings = {};
    settings.GirlSize = ReadSetting(app, &SaverSettings::GirlSize);
    GirlSize = Clamp(settings.GirlSize, 1, 10);
    while (GirlSize > 1 && (32 * GirlSize >= screenWidth || 40 * GirlSize >= screenHeight)) --GirlSize;
    SeedSprites();
    ReadSettings(app, &settings, &SaverSettings::GirlSize);
    CheckSound = settings.CheckSound;
    GirlNum = settings.GirlNum;
    if (GirlNum > kSpriteSlots) GirlNum = kSpriteSlots;
    Background = settings.Background;
    GirlSpeed = settings.GirlSpeed;
    ResolveInstallDirectory();

    // Opened for this thread without an owner, and never closed: the clipboard stays held until
    // the process ends.
    OpenClipboard(m_hWnd);
}

SaverWindow::~SaverWindow() = default;

void SaverWindow::ResolveInstallDirectory() {
    InstallDirectory resolved = ::ResolveInstallDirectory(*AfxGetApp());
    installDir = resolved.text;
    endsInBackslash = resolved.endsInBackslash;
}

AssetPath SaverWindow::BuildAssetPath(const char* relativePath) const {
    return ::BuildAssetPath(installDir, endsInBackslash, relativePath);
}

int SaverWindow::OnCreate(LPCREATESTRUCT) {
    const int w = screenWidth, h = screenHeight;
    // The window exists but is not shown yet, so its context still reads the screen.
    HDC windowDC = ::GetDC(m_hWnd);
    CDC* window = CDC::FromHandle(windowDC);

    backBufferDC.CreateCompatibleDC(window);
    if (backBufferBitmap.CreateCompatibleBitmap(window, w, h)) backBufferDC.SelectObject(&backBufferBitmap);
    backBufferDC.PatBlt(0, 0, w, h, PATCOPY);

    if (Background != 0) {
        FillBackBufferBlack(w, h);
    } else {
        // The system palette, as far as the display has one.
        HDC info = CreateCompatibleDC(nullptr);
        LOGPALETTE* entries =
            (LOGPALETTE*)LocalAlloc(LPTR, sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
        if (entries) {
            entries->palVersion = 0x300;
            entries->palNumEntries = 256;
            if (GetDeviceCaps(info, NUMCOLORS) != -1) GetSystemPaletteEntries(info, 0, 256, entries->palPalEntry);
            systemPalette = CreatePalette(entries);
            LocalFree(entries);
        }
        DeleteDC(info);

        snapshotDC.CreateCompatibleDC(window);
        BOOL haveSnapshot = snapshotBitmap.CreateCompatibleBitmap(window, w, h);

        CPalette* palette = CPalette::FromHandle(systemPalette);
        CPalette* backBufferPalette = palette ? backBufferDC.SelectPalette(palette, FALSE) : nullptr;
        backBufferDC.RealizePalette();
        CPalette* snapshotPalette = palette ? snapshotDC.SelectPalette(palette, FALSE) : nullptr;
        snapshotDC.RealizePalette();

        if (haveSnapshot) snapshotDC.SelectObject(&snapshotBitmap);
        snapshotDC.PatBlt(0, 0, w, h, PATCOPY);

        // Both surfaces now hold the desktop as it looked before the saver appeared.
        // The window lies over the whole screen at its origin, so the screen's own context gives
        // the same pixels; it is read instead because not every display lets a window that is not
        // shown yet read what lies beneath it.
        HDC screenDC = ::GetDC(nullptr);
        ::BitBlt(backBufferDC.m_hDC, 0, 0, w, h, screenDC, 0, 0, SRCCOPY);
        ::BitBlt(snapshotDC.m_hDC, 0, 0, w, h, screenDC, 0, 0, SRCCOPY);
        ::ReleaseDC(nullptr, screenDC);

        if (backBufferPalette) backBufferDC.SelectPalette(backBufferPalette, FALSE);
        if (snapshotPalette) snapshotDC.SelectPalette(snapshotPalette, FALSE);
    }
    ::ReleaseDC(m_hWnd, windowDC);

    if (CheckSound == 1) {
        AssetPath sound = BuildAssetPath("SSaver\\wave\\psx_mofu.wav");
        PlaySoundA(sound.text, nullptr, SND_ASYNC | SND_NODEFAULT | SND_LOOP);
    }

    LoadImageSheet();
    LoadMaskSheet();

    ::DestroyWindow(ImmGetDefaultIMEWnd(m_hWnd));
    return 0;
}

void SaverWindow::OnPaint() {
    CPaintDC dc(this);
    HPALETTE palette = Background != 0 ? imagePalette : systemPalette;
    CPalette* displaced = palette ? dc.SelectPalette(CPalette::FromHandle(palette), FALSE) : nullptr;
    dc.RealizePalette();
    dc.BitBlt(0, 0, screenWidth, screenHeight, &backBufferDC, 0, 0, SRCCOPY);
    if (displaced) dc.SelectPalette(displaced, FALSE);
    // The next tick comes GirlSpeed milliseconds after this paint, whatever caused it.
    SetTimer(1, (UINT)GirlSpeed, nullptr);
}

void SaverWindow::OnDestroy() { KillTimer(1); }
