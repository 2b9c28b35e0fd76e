// The saver window with its scene: settings, the sprite table, the sheets and their palettes.
#pragma once
#include "SaverWindowBase.h"

#include "../settings/SettingsStore.h"

enum SpriteAction {
    WalkDown = 0,
    WalkRight = 1,
    WalkLeft = 2,
    WalkUp = 3,
    WalkUpRight = 4,
    WalkUpLeft = 5,
    WalkDownRight = 6,
    WalkDownLeft = 7,
    IdleA = 8,
    IdleB = 9,
    StopRight = 10,
    StopLeft = 11,
    IdleSwing = 12,
    LeaveRight = 13,
    LeaveLeft = 14,
};

constexpr int kSpriteSlots = 50;

// The process-wide surfaces: the back buffer every tick draws into and the desktop snapshot.
extern CDC backBufferDC;
extern CDC snapshotDC;
extern CBitmap backBufferBitmap;
extern CBitmap snapshotBitmap;

// Fills the back buffer's (0, 0)-(width, height) with black, as the black background does.
void FillBackBufferBlack(int width, int height);

class SaverWindow : public SaverWindowBase {
public:
    SaverWindow();
    ~SaverWindow() override;
    DECLARE_MESSAGE_MAP()
public:
    // Message handlers.
    int OnCreate(LPCREATESTRUCT createStruct);
    void OnPaint();
    void OnTimer(UINT_PTR timerId);
    void OnDestroy();

    // Scene tick and behaviour.
    void SeedSprites();
    void StepBehaviour(int slot);
    void SortDrawOrder();

    // Sprite actions and the sprite blit.
    void RunSpriteAction(int slot);
    void DrawSpriteFrame(int x, int y, int column, int row, int frameWidth, BOOL mirrored);

    // The install directory and the asset paths under it.
    void ResolveInstallDirectory();
    AssetPath BuildAssetPath(const char* relativePath) const;

    // Sprite sheets.
    void LoadImageSheet();
    void LoadMaskSheet();
    int ReadImageSheet(HANDLE file);
    int ReadMaskSheet(HANDLE file);

    // Members, in the scene's declaration order.
    int sheetHeight;
    int tick[kSpriteSlots];
    int screenWidth;
    int screenHeight;
    int action[kSpriteSlots];
    int CheckSound;
    int x[kSpriteSlots];
    int y[kSpriteSlots];
    int column[kSpriteSlots];
    int GirlNum;
    int GirlSize;
    int drawOrder[kSpriteSlots];
    int Background;
    int GirlSpeed;
    int phase[kSpriteSlots];
    int direction[kSpriteSlots];
    int endsInBackslash;
    const char* installDir;
    HGLOBAL imageSheet;
    HGLOBAL maskSheet;
    HPALETTE imagePalette;
    HPALETTE maskPalette;
    HPALETTE systemPalette;
};
