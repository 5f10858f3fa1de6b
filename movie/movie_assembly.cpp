// Movie assembly: a folder of images into one movie file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "movie/movie_run.h"
#include "movie/picture_read_ahead.h"
#include "platform/dialogs/dialogs.h"
#include "platform/files/picture.h"
#include "platform/runtime/runtime.h"
#include "platform/text/text.h"
#include "window/window1.h"

namespace frametide {

namespace {

fw::Ref<fw::FolderItem> ChooseImageFolder() {
  const auto dialog = fw::MakeRef<fw::SelectFolderDialog>();
  dialog->ActionButtonCaption = "Select";
  dialog->Title = "Title Property";
  dialog->PromptText = "Select the folder containing the images";
  dialog->InitialDirectory = fw::Volume(0);
  return dialog->ShowModal();
}

// The absolute paths of the folder's items that name a JPEG image, in the folder's order.
std::vector<std::string> CollectImages(const fw::Ref<fw::FolderItem>& folder) {
  std::vector<std::string> images;
  // The count is read before every pass: items added meanwhile are taken in too.
  for (std::int32_t i = 1; i <= folder->Count(); ++i) {
    // An item removed meanwhile is simply not there.
    if (const fw::Ref<fw::FolderItem> item = folder->Item(i)) {
      const std::string path = item->AbsolutePath();
      if (fw::InStr(path, ".jpg") > 0) images.push_back(path);
    }
    fw::RuntimeBackgroundTask();
  }
  return images;
}

fw::Ref<fw::FolderItem> ChooseMovieFile() {
  const auto dialog = fw::MakeRef<fw::SaveAsDialog>();
  dialog->InitialDirectory = fw::Volume(0)->Child("Documents");
  dialog->PromptText = "save the movie where?";
  dialog->SuggestedFileName = "frametidemovie.mov";
  dialog->Title = "save movie where?";
  return dialog->ShowModal();
}

struct FrameSize {
  std::int32_t width, height;
};

// The first readable picture's size; only it is held, and only for its size.
std::optional<FrameSize> FirstPictureSize(const std::vector<std::string>& images) {
  for (const std::string& path : images)
    if (const fw::Ref<fw::Picture> picture = OpenPictureOffLoop(path))
      return FrameSize{picture->Width(), picture->Height()};
  return std::nullopt;
}

}  // namespace

void Window1::PushButton2_Action() {
  const fw::Ref<fw::FolderItem> folder = ChooseImageFolder();
  if (!folder) return;
  const std::vector<std::string> images = CollectImages(folder);
  const fw::Ref<fw::FolderItem> file = ChooseMovieFile();
  if (!file || images.size() < 2) return;
  const std::optional<FrameSize> size = FirstPictureSize(images);
  if (!size) {
    fw::MsgBox("None of the images could be read, so no movie was made.");
    return;
  }

  MovieRun run(images, size->width, size->height);
  if (run.CreateMovie(file) && run.NewVideoTrack(fw::Val(fps()->Text())) &&
      run.SetCompressionType("avc1")) {
    const auto highest = static_cast<std::int32_t>(images.size()) - 1;
    for (std::int32_t i = 0; i <= highest && !run.Failed(); ++i) {
      if (const fw::Ref<fw::Picture> picture = run.OpenPicture(static_cast<std::size_t>(i));
          picture && run.AppendPicture(picture)) {
        ProgressBar1()->SetMaximum(0);
        if (i > 0) {
          ProgressBar1()->SetMaximum(100);
          ProgressBar1()->SetValue(
              fw::ToInt32(static_cast<double>(i) / static_cast<double>(highest) * 100.0));
        }
      }
      Refresh(true);
      fw::RuntimeBackgroundTask();
    }
    // Before the message, so that "all done" is never shown for a movie that failed.
    run.FinishFrames();
    ProgressBar1()->SetMaximum(100);
    ProgressBar1()->SetValue(0);
    if (!run.Failed()) fw::MsgBox("all done");
  }
  // The movie is written out complete only now; after a failure, what was written goes before
  // the user reads why.
  run.FinishMovie();
  if (run.Failed()) fw::MsgBox(run.Failure());
}

}  // namespace frametide
