#pragma once

// What a picture file may ask of the readers that open it, the same for every one of them: a
// file over these bounds is no picture, however it would decode.

#include <cstdint>

namespace fw {

// The most pixels a picture may have: the toolkit's allocation limit, at four bytes a pixel.
std::uint64_t MaxPicturePixels();

// False for a JPEG that makes its decoder go over the whole picture far more often than any real
// one does: every scan is a pass over every block, and a file of a few kilobytes can hold
// thousands. True for anything else, JPEG or not. Reads the open file `fd` from its start,
// without moving its offset.
bool JpegScansBounded(int fd);

}  // namespace fw
