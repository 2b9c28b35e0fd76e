// The animated GIF output of the recorder.
#pragma once
#include "Recorder.h"

#include <memory>
#include <string>

// Opens `path` for writing at once, so a file that cannot be written fails before the run. The
// frames are kept (compressed) until the end: the palette is chosen from all of them. With
// `dither`, colours that the palette lacks are spread by an ordered (4 x 4 Bayer) dither; colours
// it holds exactly, such as the sprites' flat ones, are never dithered.
std::unique_ptr<FrameSink> MakeGifSink(const std::string& path, bool dither, std::string* error);

// GIF delays in hundredths of a second for frames shown at `times` (ms): each frame lasts until
// the next one, the last as long as the one before it; rounding is carried over, so the delays
// add up to the rounded total.
std::vector<int> GifDelays(const std::vector<uint32_t>& times);
