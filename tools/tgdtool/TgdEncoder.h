// Writing TGD files: LZSS with an optimal parse over a hash-chain match finder, then the size
// field, the scramble and the header.
#pragma once
#include <cstdint>
#include <vector>

// The LZSS bit stream (items and the end item, padded to a whole byte) that decodes to `data`.
// Every copy reads only ring positions written earlier in the same decode, so the stream decodes
// to the same bytes whatever the ring held before.
std::vector<uint8_t> EncodeLzss(const std::vector<uint8_t>& data);

// A whole TGD file: the 16-byte header, then the scrambled size field and bit stream.
std::vector<uint8_t> BuildTgdFile(const std::vector<uint8_t>& image);
