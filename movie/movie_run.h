#pragma once

// One movie being made from a list of pictures: the movie, its track, the pictures read for it,
// and the run's failure, the first the plug-in raised. Once it has failed, no step does anything
// but finishing. Unwound by a quit, the run abandons the movie instead of finishing it.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "movie/editable_movie.h"
#include "movie/picture_read_ahead.h"
#include "movie/qt_video_track.h"

namespace frametide {

class MovieRun {
 public:
  // Starts decoding the pictures at once, while the plug-in loads its encoder.
  MovieRun(std::vector<std::string> images, std::int32_t frameWidth, std::int32_t frameHeight);
  ~MovieRun();
  MovieRun(const MovieRun&) = delete;
  MovieRun& operator=(const MovieRun&) = delete;

  // Each step is taken only while the run has not failed; true when it has not failed since.
  bool CreateMovie(const fw::Ref<fw::FolderItem>& file);
  bool NewVideoTrack(double frameRate);  // of the frame size
  bool SetCompressionType(const std::string& code);
  bool AppendPicture(const fw::Ref<fw::Picture>& picture);

  // Entry `index` of the list as a picture, or absent when it is none; in order, each once.
  fw::Ref<fw::Picture> OpenPicture(std::size_t index) { return pictures_.Open(index); }

  // Closes the track: the encoder gives up its last frames only then, and they may fail.
  void FinishFrames();
  // Closes what is still open, the track first; closing the movie writes it out complete, or
  // after a failure removes what was written.
  void FinishMovie();

  bool Failed() const { return !failure_.empty(); }
  const std::string& Failure() const { return failure_; }

 private:
  template <class Step>
  bool Take(Step step);

  std::int32_t width_, height_;
  PictureReadAhead pictures_;
  // The movie first: members go in reverse, so the track is released before it.
  fw::Ref<EditableMovie> movie_;
  fw::Ref<QTVideoTrack> track_;
  std::string failure_;
  const int exceptionsAtStart_ = std::uncaught_exceptions();
};

}  // namespace frametide
