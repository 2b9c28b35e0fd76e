// The picture outputs of the recorder: numbered PNG frames and an animated GIF.
#include "GifSink.h"
#include "PictureFiles.h"
#include "RecordHost.h"
#include "Recorder.h"

#include <stdio.h>

namespace {

// Writes each frame out as its own file during Frame, so there is nothing to hold back until the
// end of the run.
class PngFramesSink : public FrameSink {
public:
    explicit PngFramesSink(std::string dir) : dir_(std::move(dir)) {}
    bool Frame(int tick, uint32_t, const std::vector<uint32_t>& pixels, int width, int height,
               std::string* error) override {
        char name[32];
        // Tick 7 becomes /frame_00007.png. The width pads but does not cut, so ticks above 99999
        // just give longer names, which still fit the buffer.
        snprintf(name, sizeof name, "/frame_%05d.png", tick);
        return WritePng(dir_ + name, pixels.data(), width, height, error);
    }

private:
    std::string dir_;
};

}  // namespace

bool MakeFrameSinks(const RecordOptions& options, std::vector<std::unique_ptr<FrameSink>>* sinks, std::string* error) {
    if (!options.framesDir.empty()) {
        // Drops trailing slashes, since Frame adds its own: "out//" becomes "out", while "/" alone
        // is kept.
        std::string dir = options.framesDir;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (!record_host::MakeDirectory(dir)) {
            *error = "cannot make the frames directory '" + options.framesDir + "'";
            return false;
        }
        sinks->push_back(std::unique_ptr<FrameSink>(new PngFramesSink(dir)));
    }
    if (!options.gifFile.empty()) {
        // A null result means failure, with the message already put in *error by MakeGifSink.
        std::unique_ptr<FrameSink> gif = MakeGifSink(options.gifFile, options.dither != 0, error);
        if (!gif) return false;
        sinks->push_back(std::move(gif));
    }
    return true;
}
