// The sprite sheet: twelve rows of frames, 40 lines each from line 3, in a 256 x 483 picture.
#pragma once

#include "Canvas.h"
#include "Character.h"

#include <vector>

namespace artgen {

constexpr int kSheetWidth = 256;
constexpr int kSheetHeight = 483;
constexpr int kRowTop = 3;
constexpr int kRowHeight = 40;
constexpr int kRows = 12;

struct RowLayout {
    int frames;
    int width;
};

// How many frames each row holds and how wide they are.
RowLayout RowOf(int row);

// The pose of one frame.
Pose PoseOf(int row, int frame);

// One frame drawn on its own (width x 40).
Canvas DrawFrame(int row, int frame);

// The whole sheet: inks, Clear where she is not.
Canvas BuildSheet();

}  // namespace artgen
