// BMP files for tgdtool.
#include "SheetImage.h"

#include "image/PackedBitmap.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>

namespace {

// Turns BMP files into 8-bit sheets and sheets back into BMP files. ReadBmpFile checks the header,
// sizes and offsets before it touches a pixel, then either copies the colour indices of a file
// with a table or builds a table from the colours of a true-colour one. BuildBmpImage writes one
// fixed layout whatever the source was. In memory the top row comes first, so both directions flip
// bottom-up rows.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// Low byte first, as BMP fields are stored: 1078 is 0x436 and goes out as 36 04 00 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

}  // namespace

bool ReadBmpFile(const std::vector<uint8_t>& file, SheetImage* sheet, std::string* error) {
    // 54 bytes hold the file header and the smallest info header accepted, so the fixed-offset
    // reads that follow stay inside the file.
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M') {
        *error = "not a BMP file";
        return false;
    }
    uint32_t offBits = Le32(file, 10);
    PackedBitmap bitmap = PackedBitmap::InFileImage(file.data(), file.size());
    const BITMAPINFOHEADER& h = bitmap.Header();
    uint32_t infoSize = h.biSize;
    if (infoSize < 40 || infoSize > file.size() - 14) {
        *error = "unsupported BMP info header";
        return false;
    }
    int32_t width = h.biWidth;
    int32_t height = h.biHeight;
    uint16_t bits = h.biBitCount;
    uint32_t compression = h.biCompression;
    uint32_t clrUsed = h.biClrUsed;
    bool topDown = height < 0;
    // Widened before the sign changes, because the lowest 32-bit value has no positive counterpart
    // in 32 bits.
    int64_t rows = topDown ? -(int64_t)height : height;
    if (width <= 0 || rows <= 0 || width > 32768 || rows > 32768) {
        *error = "unsupported BMP size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        *error = "unsupported BMP depth of " + std::to_string(bits) + " bits per pixel";
        return false;
    }
    // 32-bit files often say "bit fields" for the plain blue-green-red-unused layout.
    bool plainFields = bits == 32 && compression == 3 && infoSize >= 52 && Le32(file, 54) == 0xFF0000 &&
                       Le32(file, 58) == 0xFF00 && Le32(file, 62) == 0xFF;
    // The three masks sit at bytes 54, 58 and 62. An info size of at least 52 puts them inside the
    // header, which is already known to fit in the file.
    if (compression != 0 && !plainFields) {
        *error = "compressed BMP files are not supported";
        return false;
    }
    size_t rowSize = (size_t)bitmap.RowSize();
    // The offset is checked first, so the subtraction cannot wrap below zero.
    if (offBits > file.size() || rowSize * (size_t)rows > file.size() - offBits) {
        *error = "BMP file is truncated";
        return false;
    }
    sheet->width = width;
    sheet->height = (int)rows;
    sheet->xPelsPerMeter = h.biXPelsPerMeter;
    sheet->yPelsPerMeter = h.biYPelsPerMeter;
    sheet->colours.clear();
    sheet->pixels.assign((size_t)width * (size_t)rows, 0);

    if (bits <= 8) {
        // Zero in the header means a full table: 16 entries at 4 bits, 256 at 8.
        size_t count = clrUsed ? clrUsed : (size_t)1 << bits;
        const uint8_t* table = bitmap.Info() + infoSize;
        // The table has to end before the pixels begin. With a 40-byte header and 256 entries it
        // ends at 54 + 1024 = 1078, so a smaller pixel offset is refused.
        if (count > ((size_t)1 << bits) || (size_t)(table - file.data()) + 4 * count > offBits) {
            *error = "BMP colour table is damaged";
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* q = table + 4 * i;
            sheet->colours.push_back(Rgb{q[2], q[1], q[0]});
        }
        for (int64_t y = 0; y < rows; ++y) {
            // In a bottom-up file of 483 rows, row 0 of the sheet is stored row 482.
            const uint8_t* row = &file[offBits + rowSize * (size_t)(topDown ? y : rows - 1 - y)];
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is in the highest bits. At 4 bits, x = 5 is the low half of
                // byte 2; at 1 bit, x = 10 is byte 1 shifted right by 5.
                unsigned v = bits == 8 ? row[x]
                             : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F
                                         : (row[x / 8] >> (7 - x % 8)) & 1;
                if (v >= count) {
                    *error = "BMP pixel refers past its colour table";
                    return false;
                }
                sheet->pixels[(size_t)y * width + x] = (uint8_t)v;
            }
        }
        return true;
    }

    // True colour: the distinct colours become the table, in order of first appearance.
    std::map<uint32_t, uint8_t> index;
    size_t step = bits / 8;
    for (int64_t y = 0; y < rows; ++y) {
        const uint8_t* row = &file[offBits + rowSize * (size_t)(topDown ? y : rows - 1 - y)];
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + step * (size_t)x;
            // The fourth byte of a 32-bit pixel is left out, so pixels that differ only there
            // share one entry.
            uint32_t key = (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
            auto it = index.find(key);
            if (it == index.end()) {
                // Tested only when a new colour turns up, so exactly 256 colours pass and the last
                // index, 255, still fits a byte.
                if (index.size() == 256) {
                    *error = "has more than 256 colours (quantize it first, or use pack-png)";
                    return false;
                }
                // The map's size before the insertion is the position the colour takes in the
                // table, so both must grow together.
                it = index.emplace(key, (uint8_t)index.size()).first;
                sheet->colours.push_back(Rgb{p[2], p[1], p[0]});
            }
            sheet->pixels[(size_t)y * width + x] = it->second;
        }
    }
    return true;
}

std::vector<uint8_t> BuildBmpImage(const SheetImage& sheet) {
    BITMAPINFOHEADER header = {};
    header.biWidth = sheet.width;
    header.biBitCount = 8;
    const uint32_t rowSize = (uint32_t)PackedBitmap::RowSize(header);
    const uint32_t pixelBytes = rowSize * (uint32_t)sheet.height;
    // The full table is always written, so the pixels start at 1078 however few colours the sheet
    // has.
    const uint32_t offBits = 14 + 40 + 256 * 4;
    std::vector<uint8_t> b;
    b.reserve(offBits + pixelBytes);
    b.push_back('B');
    b.push_back('M');
    Put32(b, offBits + pixelBytes);
    Put32(b, 0);
    Put32(b, offBits);
    Put32(b, 40);
    Put32(b, (uint32_t)sheet.width);
    // A positive height declares bottom-up rows, which the row loop at the end must match.
    Put32(b, (uint32_t)sheet.height);
    Put16(b, 1);
    Put16(b, 8);
    Put32(b, 0);
    Put32(b, pixelBytes);
    Put32(b, (uint32_t)sheet.xPelsPerMeter);
    Put32(b, (uint32_t)sheet.yPelsPerMeter);
    Put32(b, 256);
    Put32(b, 0);
    for (size_t i = 0; i < 256; ++i) {
        Rgb c = i < sheet.colours.size() ? sheet.colours[i] : Rgb{};
        b.push_back(c.blue);
        b.push_back(c.green);
        b.push_back(c.red);
        b.push_back(0);
    }
    for (int y = sheet.height - 1; y >= 0; --y) {
        const uint8_t* row = &sheet.pixels[(size_t)y * sheet.width];
        b.insert(b.end(), row, row + sheet.width);
        // Rows are filled up to a multiple of four bytes: a width of 253 gets three zeros.
        b.insert(b.end(), rowSize - (uint32_t)sheet.width, 0);
    }
    return b;
}
