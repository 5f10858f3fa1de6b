#pragma once

// Pictures decoded off the loop thread: those of a list of files a few entries ahead, or a
// single one.

#include <QImage>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/object/object.h"
#include "platform/files/jpeg_samples.h"
#include "platform/files/picture.h"

namespace frametide {

class PictureReadAhead {
 public:
  // Starts reading the first entries of `paths` at once. The memory kept for reuse and the
  // pictures held ahead are measured against a frame of that size, whatever the files claim.
  PictureReadAhead(std::vector<std::string> paths, std::int32_t frameWidth,
                   std::int32_t frameHeight);
  // Waits only for the pictures being decoded at that moment.
  ~PictureReadAhead();
  PictureReadAhead(const PictureReadAhead&) = delete;
  PictureReadAhead& operator=(const PictureReadAhead&) = delete;

  // Entry `index` opened as GetFolderItem(path, 0) and OpenAsPicture would: absent when it is
  // no readable picture. Entries are asked for in order, each once; the loop goes on handling
  // events while one is still being decoded.
  fw::Ref<fw::Picture> Open(std::size_t index);

 private:
  struct Entry {
    std::size_t index = 0;
    std::string path;  // empty: the list's path gives no file item
    bool taken = false, read = false;
    std::shared_ptr<fw::JpegSamples> samples;  // a JPEG as stored, or else
    QImage image;                              // the picture as the toolkit reads it
    std::size_t bytes = 0;                     // the memory it holds
  };
  void ReadAhead();  // loop thread
  void Decode();     // decoding threads
  // Memory of an earlier picture that nothing else holds any more; under the lock.
  std::shared_ptr<fw::JpegSamples> FreeSamples();
  QImage FreeImage();

  std::vector<std::string> paths_;
  std::size_t frameBytes_;  // a frame at four bytes a pixel
  std::size_t next_ = 0;    // the next entry to read ahead
  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Entry> ahead_;
  std::size_t bytesAhead_ = 0;  // of the entries read and not yet opened
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  // Pictures decoded here no larger than a frame, for their memory: used memory does not fault
  // in page by page.
  std::vector<std::shared_ptr<fw::JpegSamples>> samplesMade_;
  std::vector<QImage> imagesMade_;
};

// The file `path` opened as GetFolderItem(path, 0) and OpenAsPicture would, decoded on a thread
// of its own while the loop goes on handling events: a large picture takes a while.
fw::Ref<fw::Picture> OpenPictureOffLoop(const std::string& path);

}  // namespace frametide
