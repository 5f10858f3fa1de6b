/*
 * Reads a JPEG's Y, Cb and Cr planes as the file stores them, skipping the library's colour
 * conversion, and turns such planes into RGB for drawing. ReadJpegSamples accepts only a regular
 * file whose scan count passes JpegScansBounded, then hands it to Decode. Decode reads the header,
 * accepts only 8-bit YCbCr with chroma at half width and height, has Lay size the caller's planes,
 * and pulls raw rows 16 luma lines at a time. A library error jumps back to Decode's setjmp, and
 * any warning also makes the read fail.
 */
#include "platform/files/jpeg_samples.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/files/picture_bounds.h"

// The JPEG library's header wants <cstdio> first.
#include <jpeglib.h>

namespace fw {

namespace {

// The library's default on an error is to end the process; a jump back is the way out it allows.
struct ErrorTrap {
  // Must stay the first member: JumpBack casts the library's err pointer back to the whole
  // ErrorTrap.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}

// Warnings are counted (a damaged file is left to the toolkit), not printed.
void Silent(j_common_ptr) {}

// Checks the pixel count against MaxPicturePixels before Lay allocates anything for the picture.
bool HalfSizeColour(const jpeg_decompress_struct& info) {
  const jpeg_component_info* c = info.comp_info;
  return info.num_components == 3 && info.jpeg_color_space == JCS_YCbCr &&
         info.data_precision == 8 && info.image_width > 0 && info.image_height > 0 &&
         static_cast<std::uint64_t>(info.image_width) * info.image_height <= MaxPicturePixels() &&
         c[0].h_samp_factor == 2 && c[0].v_samp_factor == 2 && c[1].h_samp_factor == 1 &&
         c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
}

// The library writes whole blocks of 16 by 16 luma samples: the planes are that much larger.
bool Lay(JpegSamples& s, std::int32_t width, std::int32_t height) {
  // Example: 100 by 100 gives 7 blocks each way, luma rows of 112 padded to 128 bytes, chroma rows
  // of 56 padded to 64, so 128*112 luma bytes and 64*56 bytes for each chroma plane.
  const std::int32_t blocksWide = (width + 15) / 16, blocksHigh = (height + 15) / 16;
  s.width = width;
  s.height = height;
  s.lumaBytesPerRow = (blocksWide * 16 + 63) & ~63;
  s.chromaBytesPerRow = (blocksWide * 8 + 63) & ~63;
  const std::size_t luma = static_cast<std::size_t>(s.lumaBytesPerRow) * blocksHigh * 16;
  const std::size_t chroma = static_cast<std::size_t>(s.chromaBytesPerRow) * blocksHigh * 8;
  try {
    // The buffer only grows, so a smaller picture reuses memory from a larger one.
    if (s.memory.size() < luma + 2 * chroma) s.memory.resize(luma + 2 * chroma);
  } catch (const std::bad_alloc&) {
    return false;
  }
  s.cbAt = luma;
  s.crAt = luma + chroma;
  return true;
}

// No object with a destructor lives in here: an error jumps straight out of the library.
bool Decode(std::FILE* file, JpegSamples& samples) {
  jpeg_decompress_struct info;
  ErrorTrap trap;
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = JumpBack;
  trap.manager.output_message = Silent;
  // Reached a second time, with a nonzero value, when JumpBack fires from inside any library call
  // below.
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !HalfSizeColour(info) ||
      !Lay(samples, static_cast<std::int32_t>(info.image_width),
           static_cast<std::int32_t>(info.image_height))) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Raw output hands back the planes at their stored sizes, without upsampling or conversion to
  // RGB.
  info.raw_data_out = TRUE;
  info.out_color_space = JCS_YCbCr;
  info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&info);
  JSAMPROW yRows[16], cbRows[8], crRows[8];
  JSAMPARRAY planes[3] = {yRows, cbRows, crRows};
  std::uint8_t* const y = samples.memory.data();
  // Each pass fills 16 luma rows and 8 rows of each chroma plane; the padding from Lay keeps the
  // last pass inside the buffer.
  while (info.output_scanline < info.output_height) {
    const std::size_t line = info.output_scanline;
    for (std::size_t i = 0; i < 16; ++i)
      yRows[i] = y + (line + i) * samples.lumaBytesPerRow;
    for (std::size_t i = 0; i < 8; ++i) {
      cbRows[i] = y + samples.cbAt + (line / 2 + i) * samples.chromaBytesPerRow;
      crRows[i] = y + samples.crAt + (line / 2 + i) * samples.chromaBytesPerRow;
    }
    if (jpeg_read_raw_data(&info, planes, 16) == 0) {
      jpeg_destroy_decompress(&info);
      return false;
    }
  }
  jpeg_finish_decompress(&info);
  // A file that decoded only with warnings counts as damaged and is left to the ordinary picture
  // reader.
  const bool clean = trap.manager.num_warnings == 0;
  jpeg_destroy_decompress(&info);
  return clean;
}

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

bool ReadJpegSamples(const std::string& absolutePath, JpegSamples& samples) {
  // Only regular files: reading a pipe or device could block for ever.
  std::error_code error;
  if (absolutePath.empty() ||
      !std::filesystem::is_regular_file(std::filesystem::path(absolutePath), error))
    return false;
  std::FILE* file = std::fopen(absolutePath.c_str(), "rbe");
  if (!file) return false;
  // The scan bound is checked before decoding, and the file is closed whether or not the read
  // succeeds.
  const bool read = JpegScansBounded(fileno(file)) && Decode(file, samples);
  std::fclose(file);
  return read;
}

QImage JpegSamplesImage(const JpegSamples& s) {
  QImage image(s.width, s.height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (std::int32_t row = 0; row < s.height; ++row) {
    const std::uint8_t* y = s.Y() + static_cast<std::size_t>(row) * s.lumaBytesPerRow;
    // Two luma rows share one chroma row, and two adjacent pixels share one chroma sample.
    const std::uint8_t* cb = s.Cb() + static_cast<std::size_t>(row / 2) * s.chromaBytesPerRow;
    const std::uint8_t* cr = s.Cr() + static_cast<std::size_t>(row / 2) * s.chromaBytesPerRow;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
    for (std::int32_t x = 0; x < s.width; ++x) {
      // JFIF's full-range BT.601, in 16.16 fixed point.
      const int l = y[x] << 16, u = cb[x / 2] - 128, v = cr[x / 2] - 128;
      // Example: Y 128 with Cb and Cr at 128 gives u = v = 0, so each channel is (128<<16 + 32768)
      // >> 16 = 128, a mid grey.
      out[x] = qRgb(Clamp((l + 91881 * v + 32768) >> 16),
                    Clamp((l - 22554 * u - 46802 * v + 32768) >> 16),
                    Clamp((l + 116130 * u + 32768) >> 16));
    }
  }
  return image;
}

}  // namespace fw
