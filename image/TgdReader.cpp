// The TGD sheet reader.
#include "../saver/SaverWindow.h"

void SaverWindow::LoadImageSheet() {}
void SaverWindow::LoadMaskSheet() {}
int SaverWindow::ReadImageSheet(HANDLE) { return 0; }
int SaverWindow::ReadMaskSheet(HANDLE) { return 0; }
