// The GIF sink on Debian's giflib. Frames are deflated into a temporary file as they come, with a
// colour histogram; at the end one global palette is chosen by median cut, and each frame is
// written as the rectangle that changed since the one before.
#include "GifSink.h"

#include "tools/colour/Quantize.h"

#include <errno.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

namespace {

// Locates one compressed frame in the temporary file. The unpacked size is not kept, because all
// frames share one width and height.
struct StoredFrame {
    long offset;
    uLongf packedSize;
    uint32_t time;
};

// Frame is called for each picture in order, then Finish once. The sink owns both the GIF handle
// and the temporary file; packed_ is a scratch buffer shared by compressing and loading.
class GifSink : public FrameSink {
public:
    GifSink(std::string path, GifFileType* gif, FILE* store, bool dither)
        : path_(std::move(path)), gif_(gif), store_(store), dither_(dither) {}
    ~GifSink() override {
        // A handle that is still set means Finish did not get as far as closing the file.
        if (gif_) {
            int e = 0;
            EGifCloseFile(gif_, &e);
            remove(path_.c_str());  // never finished: leave no half-written file
        }
        if (store_) fclose(store_);
    }

    bool Frame(int, uint32_t elapsedMs, const std::vector<uint32_t>& pixels, int width, int height,
               std::string* error) override {
        // The first frame fixes the size for the whole recording.
        if (frames_.empty()) width_ = width, height_ = height;
        if (width != width_ || height != height_ || pixels.size() != (size_t)width * (size_t)height) {
            *error = "GIF frames must keep one size";
            return false;
        }
        histogram_.Add(pixels.data(), pixels.size());
        // The buffer is sized for the worst case. compress2 takes that capacity in packed and
        // replaces it with the real length, which is what gets written and stored.
        uLongf packed = compressBound((uLong)(pixels.size() * 4));
        packed_.resize(packed);
        if (compress2(packed_.data(), &packed, reinterpret_cast<const Bytef*>(pixels.data()),
                      (uLong)(pixels.size() * 4), 1) != Z_OK) {
            *error = "cannot compress a GIF frame";
            return false;
        }
        // The frame is appended, and its start is noted before writing so that LoadFrame can seek
        // back to it.
        if (fseek(store_, 0, SEEK_END) != 0) return StoreFailed(error);
        long at = ftell(store_);
        if (at < 0 || fwrite(packed_.data(), 1, packed, store_) != packed) return StoreFailed(error);
        frames_.push_back({at, packed, elapsedMs});
        return true;
    }

    bool Finish(std::string* error) override {
        if (frames_.empty()) {
            // No tick was recorded: a one-pixel black picture is still a valid GIF.
            width_ = height_ = 1;
        }
        // Needs the histogram of all frames, which is why no picture data can be written earlier.
        // An empty histogram gives a palette of just black.
        PaletteMapper mapper(MedianCutPalette(histogram_.Counts(), 256));
        const auto& palette = mapper.Palette();
        // A GIF colour table holds a power of two entries: 5 colours need 3 bits and a table of 8,
        // and even one colour gets a table of 2.
        int bits = 1;
        while ((1 << bits) < (int)palette.size()) ++bits;
        ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
        if (!map) return GifFailed(error);
        // Entries beyond the palette are filled with black; the mapper never returns their
        // indices.
        for (int i = 0; i < (1 << bits); ++i) {
            uint32_t c = i < (int)palette.size() ? palette[(size_t)i] : 0;
            map->Colors[i].Red = (GifByteType)(c >> 16);
            map->Colors[i].Green = (GifByteType)(c >> 8);
            map->Colors[i].Blue = (GifByteType)c;
        }
        // Selects GIF89a, which the extension blocks below need, and must come before the screen
        // descriptor that writes the header.
        EGifSetGifVersion(gif_, true);
        bool ok = EGifPutScreenDesc(gif_, width_, height_, bits, 0, map) == GIF_OK;
        // giflib keeps its own copy of the map, so this one is released whether or not the call
        // succeeded.
        GifFreeMapObject(map);
        // Loop for ever.
        static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType loop[] = {1, 0, 0};
        ok = ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif_, sizeof app, app) == GIF_OK &&
             EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
        if (!ok) return GifFailed(error);

        std::vector<uint32_t> times;
        for (auto& f : frames_) times.push_back(f.time);
        const std::vector<int> delays = GifDelays(times);
        const size_t count = (size_t)width_ * (size_t)height_;
        std::vector<uint32_t> pixels(count, 0);
        std::vector<GifByteType> indices(count), previous;
        // Without frames the loop still runs once, on the zeroed pixel buffer, and writes the
        // single black picture.
        for (size_t n = 0; n < std::max<size_t>(frames_.size(), 1); ++n) {
            if (!frames_.empty() && !LoadFrame(frames_[n], &pixels)) return StoreFailed(error);
            if (dither_) Dither(pixels, &mapper, &indices);
            else
                for (size_t i = 0; i < count; ++i) indices[i] = mapper.Index(pixels[i]);
            // The changed rectangle; an unchanged frame still shows one pixel, to carry its delay.
            int left = 0, top = 0, right = width_, bottom = height_;
            // The first frame has no predecessor and keeps the full rectangle.
            if (!previous.empty()) ChangedRect(previous, indices, &left, &top, &right, &bottom);
            GraphicsControlBlock gcb{};
            // Each frame stays on screen under the next, so pixels outside the changed rectangle
            // keep their earlier colours.
            gcb.DisposalMode = DISPOSE_DO_NOT;
            gcb.DelayTime = frames_.empty() ? 0 : delays[n];
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
                 EGifPutImageDesc(gif_, left, top, right - left, bottom - top, false, nullptr) == GIF_OK;
            // The loop ends at the first line that fails, and the check after it reports the
            // error.
            for (int y = top; ok && y < bottom; ++y)
                ok = EGifPutLine(gif_, indices.data() + (size_t)y * (size_t)width_ + left, right - left) == GIF_OK;
            if (!ok) return GifFailed(error);
            // Frames are compared by palette index, so a colour change that maps to the same entry
            // costs nothing. The dither depends only on colour and position, so still areas stay
            // equal too.
            previous = indices;
        }
        int e = 0;
        GifFileType* gif = gif_;
        // Cleared before closing, so that the destructor neither closes the handle again nor
        // removes the finished file.
        gif_ = nullptr;
        if (EGifCloseFile(gif, &e) != GIF_OK) {
            *error = "cannot write GIF '" + path_ + "': " + GifErrorString(e);
            remove(path_.c_str());
            return false;
        }
        return true;
    }

private:
    // Each pixel is nudged by a fixed offset for its position and then mapped again, so neighbours
    // of one missing colour can land on different entries. No error is passed between pixels,
    // which keeps the pattern steady from frame to frame.
    void Dither(const std::vector<uint32_t>& pixels, PaletteMapper* mapper, std::vector<GifByteType>* indices) const {
        static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        const auto& palette = mapper->Palette();
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const size_t i = (size_t)y * (size_t)width_ + (size_t)x;
                const uint32_t c = pixels[i];
                GifByteType index = mapper->Index(c);
                if (palette[index] != c) {
                    // Offsets of -12 to +11 in each channel, by the pixel's place in the matrix.
                    const int offset = (bayer[y & 3][x & 3] - 8) * 3 / 2;
                    uint32_t shifted = 0;
                    for (int shift = 16; shift >= 0; shift -= 8) {
                        int v = (int)((c >> shift) & 0xFF) + offset;
                        // Clamping keeps a channel from spilling into its neighbour: 250 with an
                        // offset of 9 becomes 255, not 259.
                        shifted |= (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
                    }
                    index = mapper->Index(shifted);
                }
                (*indices)[i] = index;
            }
    }
    // The caller must already have sized pixels for one frame; a frame that unpacks to any other
    // length counts as a failure.
    bool LoadFrame(const StoredFrame& f, std::vector<uint32_t>* pixels) {
        packed_.resize(f.packedSize);
        if (fseek(store_, f.offset, SEEK_SET) != 0 || fread(packed_.data(), 1, f.packedSize, store_) != f.packedSize)
            return false;
        uLongf size = (uLongf)(pixels->size() * 4);
        return uncompress(reinterpret_cast<Bytef*>(pixels->data()), &size, packed_.data(), f.packedSize) == Z_OK &&
               size == pixels->size() * 4;
    }
    // Finds the smallest rectangle holding every difference, with right and bottom exclusive.
    // Changes at (3, 2) and (7, 5) give left 3, top 2, right 8, bottom 6.
    void ChangedRect(const std::vector<GifByteType>& a, const std::vector<GifByteType>& b, int* left, int* top,
                     int* right, int* bottom) const {
        int x0 = width_, y0 = height_, x1 = -1, y1 = -1;
        for (int y = 0; y < height_; ++y) {
            const GifByteType* pa = a.data() + (size_t)y * (size_t)width_;
            const GifByteType* pb = b.data() + (size_t)y * (size_t)width_;
            // Equal rows are skipped whole, so only rows with a difference are searched by pixel.
            if (memcmp(pa, pb, (size_t)width_) == 0) continue;
            y0 = std::min(y0, y);
            y1 = y;
            for (int x = 0; x < width_; ++x)
                if (pa[x] != pb[x]) x0 = std::min(x0, x), x1 = std::max(x1, x);
        }
        // No difference was found: the result becomes the single pixel at the top left, since an
        // image needs a nonzero size.
        if (x1 < 0) x0 = y0 = 0, x1 = y1 = 0;
        *left = x0, *top = y0, *right = x1 + 1, *bottom = y1 + 1;
    }
    bool StoreFailed(std::string* error) {
        *error = "cannot keep GIF frames in a temporary file";
        return false;
    }
    // Returns false so that callers can report and leave in one statement. The handle stays open
    // for the destructor to close.
    bool GifFailed(std::string* error) {
        *error = "cannot write GIF '" + path_ + "': " + GifErrorString(gif_ ? gif_->Error : 0);
        return false;
    }

    std::string path_;
    GifFileType* gif_;
    FILE* store_;
    ColourHistogram histogram_;
    std::vector<StoredFrame> frames_;
    std::vector<Bytef> packed_;
    bool dither_;
    int width_ = 0, height_ = 0;
};

}  // namespace

std::vector<int> GifDelays(const std::vector<uint32_t>& times) {
    std::vector<int> delays;
    if (times.empty()) return delays;
    std::vector<int64_t> ends(times.begin(), times.end());
    // An end is added for the last frame by repeating the previous interval: times 0, 40, 100 get
    // the end 160. A lone frame gets 10 ms.
    ends.push_back(times.size() > 1 ? 2 * (int64_t)times.back() - times[times.size() - 2] : (int64_t)times.back() + 10);
    auto centis = [&](int64_t ms) { return (ms - (int64_t)times[0] + 5) / 10; };
    // Rounded positions are subtracted, not rounded lengths. Times 0, 33, 66 with the end 99 round
    // to 0, 3, 7, 10 and give delays 3, 4, 3, which add up to 10. The cap is the largest value of
    // the 16-bit delay field.
    for (size_t i = 0; i + 1 < ends.size(); ++i) delays.push_back((int)std::min<int64_t>(centis(ends[i + 1]) - centis(ends[i]), 65535));
    return delays;
}

std::unique_ptr<FrameSink> MakeGifSink(const std::string& path, bool dither, std::string* error) {
    int e = 0;
    // Opened here rather than by giflib, which would make the file readable by its owner only.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = "cannot write GIF '" + path + "': " + strerror(errno);
        return nullptr;
    }
    GifFileType* gif = EGifOpenFileHandle(fd, &e);
    if (!gif) {
        close(fd);
        remove(path.c_str());
        *error = "cannot write GIF '" + path + "': " + GifErrorString(e);
        return nullptr;
    }
    // The system deletes this file by itself once it is closed.
    FILE* store = tmpfile();
    if (!store) {
        // Closing the GIF handle also closes the descriptor under it, so there is no separate
        // close here.
        EGifCloseFile(gif, &e);
        remove(path.c_str());
        *error = "cannot make a temporary file for the GIF frames";
        return nullptr;
    }
    // From here the sink owns both handles and its destructor releases them.
    return std::unique_ptr<FrameSink>(new GifSink(path, gif, store, dither));
}
