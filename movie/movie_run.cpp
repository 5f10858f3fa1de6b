#include "movie/movie_run.h"

#include <utility>

#include "platform/runtime/runtime.h"

namespace frametide {

namespace {

// Closes a track (which flushes the frames the encoder still holds into the movie) or a movie
// (which writes it out complete) and releases it; the plug-in's failure, if any.
template <class T>
std::string CloseAndRelease(fw::Ref<T>& object) {
  std::string failure;
  if (!object) return failure;
  try {
    object->Close();
  } catch (const fw::PluginException& e) {
    failure = e.Message();
  }
  object.Reset();
  return failure;
}

}  // namespace

MovieRun::MovieRun(std::vector<std::string> images, std::int32_t frameWidth,
                   std::int32_t frameHeight)
    : width_(frameWidth), height_(frameHeight), pictures_(std::move(images), width_, height_) {}

MovieRun::~MovieRun() {
  // The program is ending: the movie is abandoned, not released to the plug-in, which would
  // finish the file. What it wrote goes when the process ends.
  if (std::uncaught_exceptions() > exceptionsAtStart_ && fw::QuitRequested()) {
    if (track_) track_->Abandon();
    if (movie_) movie_->Abandon();
  }
}

template <class Step>
bool MovieRun::Take(Step step) {
  if (Failed()) return false;
  try {
    step();
  } catch (const fw::PluginException& e) {
    failure_ = e.Message();
  }
  return !Failed();
}

bool MovieRun::CreateMovie(const fw::Ref<fw::FolderItem>& file) {
  return Take([&] { movie_ = EditableMovie::CreateMovie(file); });
}

bool MovieRun::NewVideoTrack(double frameRate) {
  return Take([&] { track_ = movie_->NewVideoTrack(width_, height_, frameRate); });
}

bool MovieRun::SetCompressionType(const std::string& code) {
  return Take([&] { track_->SetCompressionType(code); });
}

bool MovieRun::AppendPicture(const fw::Ref<fw::Picture>& picture) {
  return Take([&] { track_->AppendPicture(picture); });
}

void MovieRun::FinishFrames() {
  if (!Failed()) failure_ = CloseAndRelease(track_);
}

void MovieRun::FinishMovie() {
  // After a failure the track's own adds nothing; the movie's says what became of the file.
  CloseAndRelease(track_);
  const std::string closing = CloseAndRelease(movie_);
  if (closing.empty() || closing == failure_) return;
  failure_ = Failed() ? failure_ + "\n" + closing : closing;
}

}  // namespace frametide
