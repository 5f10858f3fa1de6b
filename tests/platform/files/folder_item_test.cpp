// platform/files/folder_item.cpp: paths, children, listings, pictures and type codes.

#include "platform/files/folder_item.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/object/classes.h"
#include "platform/files/picture.h"

namespace {

using fw::FolderItem;
using fw::MakeRef;
using fw::Ref;

class FolderItemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string Root() const { return dir_.path().toStdString(); }
  // Looks the root up anew on each call rather than keeping one reference, so tests can compare a
  // fresh lookup with an older one; every call here passes 0 as the second argument, and 3 is
  // rejected further down.
  Ref<FolderItem> Folder() const { return fw::GetFolderItem(Root(), 0); }
  // Overwrites any file of that name and returns its absolute path; the one-byte default keeps the
  // file non-empty. A failed open is recorded as a test failure but does not stop the test.
  std::string Write(const std::string& name, const QByteArray& content = "x") const {
    const QString path = dir_.filePath(QString::fromStdString(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path.toStdString();
  }
  // Items are numbered from 1 to Count inclusive; Count is called again on every pass, so the loop
  // sees the folder as it is at each step.
  std::vector<std::string> Listing(const Ref<FolderItem>& folder) const {
    std::vector<std::string> names;
    for (std::int32_t i = 1; i <= folder->Count(); ++i) names.push_back(folder->Item(i)->Name());
    return names;
  }

  // Removed with everything in it when the fixture is destroyed, so no test sees another's files.
  QTemporaryDir dir_;
};

// Child only joins a name to the folder's path, and Exists asks the disk each time, so the same
// reference turns true once the file is written.
TEST_F(FolderItemTest, ChildNamesAFileWhetherOrNotItExists) {
  auto child = Folder()->Child("2026-12-08-01-05-09.jpg");
  EXPECT_EQ(child->AbsolutePath(), Root() + "/2026-12-08-01-05-09.jpg");
  EXPECT_EQ(child->Name(), "2026-12-08-01-05-09.jpg");
  EXPECT_FALSE(child->Exists());
  Write("2026-12-08-01-05-09.jpg");
  EXPECT_TRUE(child->Exists());
  EXPECT_FALSE(child->Directory());
  EXPECT_TRUE(Folder()->Directory());

  // A child of a missing folder is still a reference, one level further down.
  auto deeper = Folder()->Child("missing")->Child("file.txt");
  EXPECT_EQ(deeper->AbsolutePath(), Root() + "/missing/file.txt");
  EXPECT_FALSE(deeper->Exists());

  // Volume 0 is the root "/", and its children get no doubled slash.
  EXPECT_EQ(fw::Volume(0)->Child("Documents")->AbsolutePath(), "/Documents");
}

// Names that are empty, a dot entry, contain a slash or hold a NUL would name some other path than
// a direct child, so Child throws IOException for each of them.
TEST_F(FolderItemTest, ChildNeverEscapesItsFolder) {
  for (const std::string& bad :
       std::vector<std::string>{"..", ".", "", "a/b", "../etc", "/etc", std::string("a\0b", 3)})
    EXPECT_THROW(Folder()->Child(bad), fw::IOException) << bad;
  // A default-constructed item has no path, so even an ordinary name cannot be joined to it.
  EXPECT_THROW(MakeRef<FolderItem>()->Child("a"), fw::IOException);
  // Only the exact names "." and ".." are refused; a name that merely starts with two dots is an
  // ordinary child.
  EXPECT_EQ(Folder()->Child("..x")->AbsolutePath(), Root() + "/..x");
}

// The expected order is byte order: the dot file first, then the names made of digits, then the
// capital before the lower-case name. Sub-folders are listed among the files, not apart.
TEST_F(FolderItemTest, ItemsAreListedByNameFromOneHiddenOnesIncluded) {
  Write("2026-12-08-10-00-00.jpg");
  Write("2026-12-08-09-59-59.jpg");
  Write("2026-01-09-00-00-00.jpg");
  Write(".hidden");
  Write("B.txt");
  ASSERT_TRUE(QDir(dir_.path()).mkdir("a.jpgs"));
  auto folder = Folder();
  // Six entries: the hidden file counts, and "." and ".." do not.
  EXPECT_EQ(folder->Count(), 6);
  EXPECT_EQ(Listing(folder),
            (std::vector<std::string>{".hidden", "2026-01-09-00-00-00.jpg",
                                      "2026-12-08-09-59-59.jpg", "2026-12-08-10-00-00.jpg",
                                      "B.txt", "a.jpgs"}));
  EXPECT_EQ(folder->Item(1)->AbsolutePath(), Root() + "/.hidden");
  EXPECT_TRUE(folder->Item(6)->Directory());
  // Indices outside 1..Count give a null reference rather than throwing; 0, one past the end and a
  // negative index are each checked.
  EXPECT_FALSE(folder->Item(0));
  EXPECT_FALSE(folder->Item(7));
  EXPECT_FALSE(folder->Item(-1));
}

TEST_F(FolderItemTest, CountIsReadAfreshAndIsZeroForFilesAndMissingItems) {
  auto folder = Folder();
  EXPECT_EQ(folder->Count(), 0);
  Write("one.jpg");
  EXPECT_EQ(folder->Count(), 1);
  Write("two.jpg");
  EXPECT_EQ(folder->Count(), 2);
  // A regular file and a missing path both have no items, so Count is 0 and Item(1) is null.
  EXPECT_EQ(folder->Child("one.jpg")->Count(), 0);
  EXPECT_FALSE(folder->Child("one.jpg")->Item(1));
  EXPECT_EQ(folder->Child("nothing")->Count(), 0);
}

TEST_F(FolderItemTest, OpenAsPictureDecodesPicturesAndNothingElse) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(dir_.filePath("real.png")));
  // The content decides, not the name.
  ASSERT_TRUE(image.save(dir_.filePath("png-inside.jpg"), "PNG"));
  Write("empty.jpg", "");
  Write("page.jpg", "<html>404 Not Found</html>");
  // Only the eight-byte PNG signature, with nothing after it.
  Write("truncated.png", QByteArray("\x89PNG\r\n\x1a\n", 8));
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.jpg"));
  // A FIFO named like a picture; the test can only finish if OpenAsPicture returns for it as well.
  ASSERT_EQ(mkfifo((dir_.path() + "/pipe.jpg").toLocal8Bit().constData(), 0600), 0);

  auto picture = Folder()->Child("real.png")->OpenAsPicture();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), 64);
  EXPECT_EQ(picture->Height(), 48);
  // A pixel inside the filled area checks the decoded colour, not only the size.
  EXPECT_EQ(QColor(picture->Image().pixel(10, 10)), QColor(Qt::red));
  EXPECT_TRUE(Folder()->Child("png-inside.jpg")->OpenAsPicture());

  for (const char* name : {"empty.jpg", "page.jpg", "truncated.png", "folder.jpg", "missing.jpg",
                           "pipe.jpg"})
    EXPECT_FALSE(Folder()->Child(name)->OpenAsPicture()) << name;
  // An item with no path yields null instead of throwing.
  EXPECT_FALSE(MakeRef<FolderItem>()->OpenAsPicture());
}

// Codes are empty until set. Any reference to the same path reads them back, so they are not held
// in the reference object that set them.
TEST_F(FolderItemTest, TypeAndCreatorCodesReadBack) {
  Write("a.jpg");
  auto file = Folder()->Child("a.jpg");
  EXPECT_EQ(file->MacType(), "");
  file->SetMacType("JPEG");
  file->SetMacCreator("ogle");
  // A fresh reference to the same path sees them too.
  auto again = fw::GetFolderItem(file->AbsolutePath(), 0);
  EXPECT_EQ(again->MacType(), "JPEG");
  EXPECT_EQ(again->MacCreator(), "ogle");
  file->SetMacType("MooV");
  EXPECT_EQ(again->MacType(), "MooV");

  // Where the file system keeps them, they are on the file itself.
  char buffer[16];
  const ssize_t n = getxattr(file->AbsolutePath().c_str(), "user.frametide.creator", buffer,
                             sizeof buffer);
  // On file systems without user extended attributes the rest is skipped; the codes were still
  // read back above, so there they are kept elsewhere.
  if (n < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) GTEST_SKIP() << "no user xattrs here";
  ASSERT_EQ(n, 4);
  EXPECT_EQ(std::string(buffer, 4), "ogle");
}

// Codes set on a path with no file do not throw. A new reference to that same path reads them
// back, while a different path reads empty.
TEST_F(FolderItemTest, CodesOfAMissingFileAreKeptWithoutError) {
  auto missing = Folder()->Child("not-yet.mov");
  EXPECT_NO_THROW(missing->SetMacType("MooV"));
  EXPECT_NO_THROW(missing->SetMacCreator("TVOD"));
  EXPECT_EQ(Folder()->Child("not-yet.mov")->MacType(), "MooV");
  EXPECT_EQ(Folder()->Child("not-yet.mov")->MacCreator(), "TVOD");
  EXPECT_EQ(Folder()->Child("other.mov")->MacType(), "");
  // Unlike a missing file, an item with no path at all throws.
  EXPECT_THROW(MakeRef<FolderItem>()->SetMacType("JPEG"), fw::IOException);
}

TEST_F(FolderItemTest, PathsGoBackAndForthUnchanged) {
  EXPECT_EQ(fw::Volume(0)->AbsolutePath(), "/");
  EXPECT_TRUE(fw::Volume(0)->Exists());
  // Only volume 0 exists; 1 and -1 give null.
  EXPECT_FALSE(fw::Volume(1));
  EXPECT_FALSE(fw::Volume(-1));
  // An empty path yields null rather than an item.
  EXPECT_FALSE(fw::GetFolderItem("", 0));
  EXPECT_THROW(fw::GetFolderItem("/tmp", 3), fw::UnsupportedOperationException);

  Write("x.jpg");
  auto item = Folder()->Item(1);
  auto back = fw::GetFolderItem(item->AbsolutePath(), 0);
  EXPECT_EQ(back->AbsolutePath(), item->AbsolutePath());
  EXPECT_TRUE(back->Exists());
  // Doubled slashes, "sub/.." and a trailing slash are all folded away, and ".." is collapsed even
  // though "sub" does not exist.
  EXPECT_EQ(fw::GetFolderItem(Root() + "//sub/../x.jpg/", 0)->AbsolutePath(), Root() + "/x.jpg");
}

// Properties are reached by name through the class record, as generic code would reach them; the
// lookup of "mactype" shows names match regardless of case.
TEST_F(FolderItemTest, ClassRecordReachesThePropertiesByName) {
  Write("a.jpg");
  const fw::ClassRecord& record = FolderItem::ClassHandle();
  EXPECT_EQ(&record, fw::FindClass("FolderItem"));
  auto folder = Folder();
  // Viewed as a plain Object, so the getters are called as on any object of the class.
  Ref<fw::Object> object(folder.Get());
  EXPECT_EQ(fw::FromValue<std::string>(record.FindProperty("AbsolutePath")->get(*object)), Root());
  EXPECT_TRUE(fw::FromValue<bool>(record.FindProperty("Exists")->get(*object)));
  EXPECT_EQ(fw::FromValue<std::int32_t>(record.FindProperty("Count")->get(*object)), 1);
  // AbsolutePath is read-only through the record, and the failed set leaves the item's path as it
  // was.
  EXPECT_THROW(record.FindProperty("AbsolutePath")->set(*object, std::string("/etc")),
               fw::RuntimeException);
  EXPECT_EQ(folder->AbsolutePath(), Root());

  // Child is called by name, and its result is unwrapped from a Value into a typed reference.
  auto child = fw::FromValue<Ref<FolderItem>>(fw::Call(*object, "Child", std::string("a.jpg")));
  ASSERT_TRUE(child);
  record.FindProperty("MacType")->set(*child, std::string("JPEG"));
  EXPECT_EQ(fw::FromValue<std::string>(record.FindProperty("mactype")->get(*child)), "JPEG");
  EXPECT_EQ(record.FindProperty("MacCreator")->type, fw::PropertyType::String);
}

}  // namespace
