// A view of a packed bitmap: the info header, the colour table behind it and the bottom-up pixel
// rows behind that, in a block of known size. The header is read from a copy (behind the 14-byte
// file header of a BMP file image it is not aligned), and the spans are checked against the block.
#pragma once
#include "../platform/win32.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

// A BMP file image (and so every TGD image) begins with the 14-byte file header; the info header
// follows it.
constexpr size_t kDibFileHeaderSize = 14;

class PackedBitmap {
public:
    // The bitmap whose info header begins at `info`, of which `size` bytes may be read.
    PackedBitmap(const void* info, size_t size) : info_((BYTE*)info), size_(info ? size : 0) {
        if (size_ >= sizeof header_) memcpy(&header_, info_, sizeof header_);
    }
    // The bitmap of a BMP file image of `size` bytes.
    static PackedBitmap InFileImage(const void* image, size_t size) {
        if (!image || size < kDibFileHeaderSize) return PackedBitmap(nullptr, 0);
        return PackedBitmap((const BYTE*)image + kDibFileHeaderSize, size - kDibFileHeaderSize);
    }
    // A bitmap whose block the caller knows to hold everything its header describes.
    static PackedBitmap Trusted(const void* info) { return PackedBitmap(info, SIZE_MAX); }

    // Whether the block holds the whole info header; the header reads as zeros when not.
    bool HasHeader() const { return size_ >= sizeof header_; }
    const BITMAPINFOHEADER& Header() const { return header_; }
    // Writes the header into the block (which must hold it).
    void SetHeader(const BITMAPINFOHEADER& header) {
        header_ = header;
        memcpy(info_, &header_, sizeof header_);
    }
    BYTE* Info() const { return info_; }

    // How many entries the colour table holds: the header's count, else what the depth indexes.
    WORD ColourCount() const {
        if (header_.biClrUsed != 0) return (WORD)(header_.biClrUsed & 0xFFFF);
        switch (header_.biBitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
        }
    }
    // The colour table's length in bytes.
    WORD ColourTableSize() const { return (WORD)(ColourCount() * 4); }
    BYTE* ColourTable() const { return info_ + (header_.biSize & 0xFFFF); }

    // Bytes per pixel row: every row starts on a 4-byte boundary.
    long long RowSize() const { return RowSize(header_); }
    static long long RowSize(const BITMAPINFOHEADER& h) { return ((long long)h.biBitCount * h.biWidth + 31) / 32 * 4; }
    // The rows' bytes; 0 unless the width and the height are positive, LLONG_MAX when the count
    // does not fit.
    long long PixelBytes() const {
        if (header_.biWidth <= 0 || header_.biHeight <= 0) return 0;
        long long row = RowSize();
        return row > LLONG_MAX / header_.biHeight ? LLONG_MAX : row * header_.biHeight;
    }
    BYTE* Pixels() const { return ColourTable() + ColourTableSize(); }
    // Row y, counted from the top.
    BYTE* Row(int y) const { return Pixels() + (long long)(header_.biHeight - 1 - y) * RowSize(); }

    // Whether the header, the colour table and every pixel row lie inside the block.
    bool RowsFit() const {
        long long pixels = PixelBytes();
        if (!HasHeader() || pixels <= 0) return false;
        unsigned long long before = (unsigned long long)(header_.biSize & 0xFFFF) + ColourTableSize();
        return before <= size_ && (unsigned long long)pixels <= size_ - before;
    }

private:
    BYTE* info_;
    size_t size_;
    BITMAPINFOHEADER header_ = {};
};
