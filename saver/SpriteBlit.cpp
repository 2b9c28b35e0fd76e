// The sprite blit: one frame of one sprite, transparent around its outline, enlarged and mirrored.
#include "SaverWindow.h"

void SaverWindow::DrawSpriteFrame(int, int, int, int, int, BOOL) {}
