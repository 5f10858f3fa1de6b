#include "platform/files/picture_bounds.h"

#include <QImageReader>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>

#include <sys/types.h>
#include <unistd.h>

namespace fw {

namespace {

// Real progressive JPEGs have about ten scans (the JPEG library's own progression has ten, six for
// grey). At the size limit one scan takes the decoder about 3.5 ms, so this many keep a picture
// under half a second, however its scans are made.
constexpr int kMaxJpegScans = 100;

// A file read from its start through a buffer of its own, leaving the descriptor's offset alone.
class FileBytes {
 public:
  explicit FileBytes(int fd) : fd_(fd) {}

  // The next byte; -1 at the end of the file or when it cannot be read.
  int Next() {
    if (at_ == size_ && !Fill()) return -1;
    return buffer_[at_++];
  }
  // Moves on to the next 0xFF byte, taking it; false when there is none.
  bool PastNextFF() {
    for (;;) {
      if (at_ == size_ && !Fill()) return false;
      const void* found = std::memchr(buffer_ + at_, 0xFF, size_ - at_);
      if (found) {
        at_ = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - buffer_) + 1;
        return true;
      }
      at_ = size_;
    }
  }
  void Skip(std::size_t count) {
    const std::size_t buffered = size_ - at_;
    if (count <= buffered) {
      at_ += count;
      return;
    }
    offset_ += static_cast<off_t>(count - buffered);
    at_ = size_ = 0;
  }

 private:
  bool Fill() {
    ssize_t n;
    do n = ::pread(fd_, buffer_, sizeof buffer_, offset_);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    offset_ += n;
    at_ = 0;
    size_ = static_cast<std::size_t>(n);
    return true;
  }

  int fd_;
  off_t offset_ = 0;
  unsigned char buffer_[16 * 1024];
  std::size_t at_ = 0, size_ = 0;
};

bool StartOfFrame(int marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

std::uint64_t MaxPicturePixels() {
  const int megabytes = QImageReader::allocationLimit();
  if (megabytes <= 0) return std::numeric_limits<std::uint64_t>::max();
  return (static_cast<std::uint64_t>(megabytes) << 20) / 4;
}

// Walks the file's markers as the decoder meets them, counting the scans. Bytes between markers
// (a scan's coded data, or garbage) are passed over, as the decoder passes over them.
bool JpegScansBounded(int fd) {
  FileBytes in(fd);
  if (in.Next() != 0xFF || in.Next() != 0xD8) return true;
  int scans = 0, components = 0;
  bool sequential = false;
  while (in.PastNextFF()) {
    int marker = in.Next();
    while (marker == 0xFF) marker = in.Next();  // fill bytes
    if (marker < 0 || marker == 0xD9) return true;
    // Stuffing, restart markers and the like stand alone, with no length.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    const int high = in.Next(), low = in.Next();
    if (low < 0) return true;
    int rest = (high << 8 | low) - 2;
    if (marker == 0xDA) {
      if (++scans > kMaxJpegScans) return false;
      // A sequential picture whose first scan holds every component is read in that scan alone:
      // the decoder refuses any other.
      const int inScan = in.Next();
      --rest;
      if (scans == 1 && sequential && inScan == components) return true;
    } else if (StartOfFrame(marker) && rest >= 6) {
      sequential = marker == 0xC0 || marker == 0xC1;
      in.Skip(5);  // precision, height, width
      components = in.Next();
      rest -= 6;
    }
    if (rest > 0) in.Skip(static_cast<std::size_t>(rest));
  }
  return true;
}

}  // namespace fw
