// platform/files/picture.cpp, jpeg_samples.cpp and picture_bounds.cpp: pictures, drawing, a
// JPEG's own samples, and the files no reader opens.

#include "platform/files/picture.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>

#include "platform/object/classes.h"

namespace {

using fw::Picture;
using fw::Ref;

// 640 x 480 in four quadrants: red top left, green top right, blue bottom left, yellow
// bottom right.
Ref<Picture> FourColours() {
  // 640 x 480 splits into four 320 x 240 quadrants, so the colour edges fall exactly on the
  // halfway lines x = 320 and y = 240.
  QImage image(640, 480, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, 320, 240, Qt::red);
  painter.fillRect(320, 0, 320, 240, Qt::green);
  painter.fillRect(0, 240, 320, 240, Qt::blue);
  painter.fillRect(320, 240, 320, 240, Qt::yellow);
  painter.end();
  return fw::MakeRef<Picture>(image);
}

// fromRgba keeps the alpha channel, so a transparent pixel never compares equal to an opaque one
// of the same colour.
QColor At(const Ref<Picture>& p, int x, int y) {
  return QColor::fromRgba(p->Image().pixel(x, y));
}

// Depth 32 gives premultiplied ARGB that starts fully transparent; depth 24 gives RGB32 that
// starts white.
TEST(Picture, NewPictureDepthDecidesFormatAndBackground) {
  auto argb = fw::NewPicture(280, 203, 32);
  EXPECT_EQ(argb->Width(), 280);
  EXPECT_EQ(argb->Height(), 203);
  EXPECT_EQ(argb->Image().format(), QImage::Format_ARGB32_Premultiplied);
  // Both corners are checked, so the whole area starts clear, not just one pixel.
  EXPECT_EQ(qAlpha(argb->Image().pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(argb->Image().pixel(279, 202)), 0);

  auto rgb = fw::NewPicture(3, 2, 24);
  EXPECT_EQ(rgb->Image().format(), QImage::Format_RGB32);
  EXPECT_EQ(At(rgb, 2, 1), QColor(Qt::white));
}

// Zero, negative and oversized dimensions all throw OutOfBoundsException. With 1 << 30 on each
// side there are 2^60 pixels, a count that does not fit in 32 bits.
TEST(Picture, NewPictureRejectsEmptyAndImpossibleSizes) {
  EXPECT_THROW(fw::NewPicture(0, 10, 32), fw::OutOfBoundsException);
  EXPECT_THROW(fw::NewPicture(10, 0, 32), fw::OutOfBoundsException);
  EXPECT_THROW(fw::NewPicture(-5, 10, 24), fw::OutOfBoundsException);
  EXPECT_THROW(fw::NewPicture(1 << 30, 1 << 30, 32), fw::OutOfBoundsException);
}

// The whole 640 x 480 source goes into 280 x 203, so x scales by 280 / 640 = 0.4375 and y by 203 /
// 480, about 0.423. The source midlines 320 and 240 land near 140 and 101.5.
TEST(Picture, DrawPictureStretchesTheWholeSourceIntoThePreview) {
  auto source = FourColours();
  auto preview = fw::NewPicture(280, 203, 32);
  preview->GraphicsContext()->DrawPicture(source, 0, 0, preview->Width(), preview->Height(), 0,
                                          0, source->Width(), source->Height());
  EXPECT_EQ(At(preview, 0, 0), QColor(Qt::red));
  EXPECT_EQ(At(preview, 279, 0), QColor(Qt::green));
  EXPECT_EQ(At(preview, 0, 202), QColor(Qt::blue));
  EXPECT_EQ(At(preview, 279, 202), QColor(Qt::yellow));
  // Squeezed, not cropped: the quadrants meet in the middle of the preview.
  EXPECT_EQ(At(preview, 135, 95), QColor(Qt::red));
  EXPECT_EQ(At(preview, 144, 95), QColor(Qt::green));
  EXPECT_EQ(At(preview, 135, 107), QColor(Qt::blue));
  EXPECT_EQ(At(preview, 144, 107), QColor(Qt::yellow));
  // The preview started transparent, so an opaque pixel at the seam shows the drawn image covers
  // it.
  EXPECT_EQ(qAlpha(preview->Image().pixel(140, 101)), 255);  // nothing left transparent
}

// The destination (10, 20) of size 50 x 40 covers x 10..59 and y 20..59. The source rectangle
// starts at 320, 240 and is 320 x 240.
TEST(Picture, DrawPictureTakesOnlyThePartAskedForAndOnlyWhereAsked) {
  auto source = FourColours();
  auto target = fw::NewPicture(100, 100, 24);
  auto g = target->GraphicsContext();
  g->DrawPicture(source, 10, 20, 50, 40, 320, 240, 320, 240);  // the yellow quadrant
  EXPECT_EQ(At(target, 10, 20), QColor(Qt::yellow));
  EXPECT_EQ(At(target, 59, 59), QColor(Qt::yellow));
  // One pixel left of, right of and below the drawn rectangle keeps the starting white.
  EXPECT_EQ(At(target, 9, 20), QColor(Qt::white));
  EXPECT_EQ(At(target, 60, 59), QColor(Qt::white));
  EXPECT_EQ(At(target, 10, 60), QColor(Qt::white));

  // Empty rectangles draw nothing rather than mirroring.
  g->DrawPicture(source, 99, 99, -50, -50, 0, 0, 640, 480);
  g->DrawPicture(source, 0, 0, 100, 100, 0, 0, 0, 480);
  // (80, 80) lies inside both attempted rectangles, so white there shows that neither call drew
  // anything.
  EXPECT_EQ(At(target, 80, 80), QColor(Qt::white));
}

// A null source picture and a Graphics with no target both raise NilObjectException.
TEST(Picture, DrawingAnAbsentPictureRaisesNilObject) {
  auto target = fw::NewPicture(10, 10, 32);
  EXPECT_THROW(target->GraphicsContext()->DrawPicture(nullptr, 0, 0, 10, 10, 0, 0, 10, 10),
               fw::NilObjectException);
  // A Graphics made directly with a null target, rather than taken from a picture.
  fw::Graphics detached(nullptr);
  EXPECT_THROW(detached.DrawPicture(target, 0, 0, 10, 10, 0, 0, 10, 10), fw::NilObjectException);
}

// The picture from NewPicture is a temporary held only by the Graphics. Target still answers
// afterwards, and drawing lands in it.
TEST(Picture, GraphicsKeepsItsPictureAlive) {
  Ref<fw::Graphics> g = fw::NewPicture(4, 4, 24)->GraphicsContext();
  ASSERT_TRUE(g->Target());
  EXPECT_EQ(g->Target()->Width(), 4);
  // The source rectangle 0, 0, 320, 240 is the red quadrant alone, shrunk to 4 x 4, so even the
  // far corner is red.
  g->DrawPicture(FourColours(), 0, 0, 4, 4, 0, 0, 320, 240);
  EXPECT_EQ(At(g->Target(), 3, 3), QColor(Qt::red));
}

// Both classes are registered under their names, and their properties and methods are reached
// through the records.
TEST(Picture, ClassTablesReachSizesAndDrawing) {
  const fw::ClassRecord& pictureClass = Picture::ClassHandle();
  const fw::ClassRecord& graphicsClass = fw::Graphics::ClassHandle();
  EXPECT_EQ(&pictureClass, fw::FindClass("Picture"));
  EXPECT_EQ(&graphicsClass, fw::FindClass("Graphics"));

  auto preview = fw::NewPicture(28, 20, 32);
  EXPECT_EQ(fw::FromValue<std::int32_t>(pictureClass.FindProperty("Width")->get(*preview)), 28);
  EXPECT_EQ(fw::FromValue<std::int32_t>(pictureClass.FindProperty("Height")->get(*preview)), 20);
  // Width is read-only through the record.
  EXPECT_THROW(pictureClass.FindProperty("Width")->set(*preview, std::int32_t{5}),
               fw::RuntimeException);
  // The Graphics property is unwrapped from a Value into a typed reference.
  auto g = fw::FromValue<Ref<fw::Graphics>>(pictureClass.FindProperty("Graphics")->get(*preview));
  ASSERT_TRUE(g);
  // Arguments are passed by position through Call; the whole source goes into 28 x 20, so the
  // bottom right pixel comes from the yellow quadrant.
  fw::Call(*g, "DrawPicture", FourColours(), 0, 0, 28, 20, 0, 0, 640, 480);
  EXPECT_EQ(At(preview, 27, 19), QColor(Qt::yellow));
  // An empty Ref passed through Call raises the same error as a direct call.
  EXPECT_THROW(fw::Call(*g, "DrawPicture", Ref<Picture>(), 0, 0, 28, 20, 0, 0, 640, 480),
               fw::NilObjectException);
}

}  // namespace

// ----- A JPEG's own samples ------------------------------------------------------------------

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <jpeglib.h>

#include "platform/files/folder_item.h"
#include "tests/hostile_jpeg.h"

namespace {

// A JPEG of `width` x `height` whose row y holds the RGB samples `row(y)`, with its colour stored
// at 1 / h of the width and 1 / v of the height: the toolkit always writes half width and half
// height.
bool WriteJpeg(const QString& path, int width, int height, int h, int v,
               const std::function<const uchar*(int)>& row) {
  // Opened in binary mode; if the open fails, false is returned before libjpeg is touched.
  std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The error manager must be in place before jpeg_create_compress, which uses it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // jpeg_set_defaults picks components and tables from in_color_space, so it comes after the
  // colour space is set. The sampling factors are set after it, since it resets them.
  jpeg_set_defaults(&info);
  // Only the first (luma) component changes, and the colour components stay at 1 x 1. So 2, 2
  // stores colour at half width and half height, 2, 1 at half width only, and 1, 1 at full size.
  info.comp_info[0].h_samp_factor = h;
  info.comp_info[0].v_samp_factor = v;
  jpeg_start_compress(&info, TRUE);
  // Rows are written one at a time in order, and next_scanline advances with each write.
  while (info.next_scanline < info.image_height) {
    // The cast only satisfies libjpeg's non-const row type; compression reads the rows.
    JSAMPROW samples = const_cast<JSAMPROW>(row(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &samples, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The result of fclose is returned, so a write failure that only shows at close is reported.
  return std::fclose(file) == 0;
}

bool WriteJpeg(const QString& path, const QImage& image, int h, int v) {
  // RGB888 packs three bytes per pixel with no gaps between pixels, the layout the writer declares
  // for its three components. Each row is fetched by its own pointer, so any padding at row ends
  // does not matter.
  const QImage rows = image.convertToFormat(QImage::Format_RGB888);
  return WriteJpeg(path, image.width(), image.height(), h, v,
                   [&](int y) { return rows.constScanLine(y); });
}

// Smooth colour everywhere, so that ways of spreading colour samples over pixels differ little.
QImage Gradient(int width, int height) {
  // Red rises from 40 towards 200 across the width, green falls from 200 towards 50 down the
  // height, and blue stays at 90.
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgb(40 + 160 * x / width, 200 - 150 * y / height, 90));
  return image;
}

// Returns the largest single-channel difference over every pixel. It walks a's size, so b must be
// at least as large.
int LargestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
  return largest;
}

// For each size, the read samples must convert to within 6 levels of what QImage decodes from the
// same file. 33 x 25 has odd sides, so the half-size colour planes cover one pixel beyond the
// halfway point. 1 x 1 is the smallest case.
TEST(JpegSamples, HalfSizeColourIsReadAsStoredAndDrawnAsTheToolkitDrawsIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  fw::JpegSamples samples;
  for (const QSize size : {QSize(64, 48), QSize(33, 25), QSize(1, 1)}) {
    const QString path = dir.filePath("p.jpg");
    // Saved by the toolkit at quality 95, which stores colour at half width and half height.
    ASSERT_TRUE(Gradient(size.width(), size.height()).save(path, "JPEG", 95));
    ASSERT_TRUE(fw::ReadJpegSamples(path.toStdString(), samples)) << size.width();
    EXPECT_EQ(QSize(samples.width, samples.height), size);
    const QImage read(path);
    // Six levels allows for the small differences between two ways of spreading half-size colour
    // over pixels.
    EXPECT_LE(LargestDifference(fw::JpegSamplesImage(samples), read), 6) << size.width();

    // A picture made of them is its samples until something is drawn into it.
    const auto shared = std::make_shared<const fw::JpegSamples>(samples);
    // The picture holds the shared samples themselves, not a converted image.
    const auto picture = fw::MakeRef<Picture>(shared);
    EXPECT_EQ(QSize(picture->Width(), picture->Height()), size);
    // Reading through the const overload gives an image of the right size and leaves the samples
    // in place, as the next check shows.
    EXPECT_EQ(std::as_const(*picture).Image().size(), size);
    EXPECT_EQ(picture->Samples(), shared);
    QPainter(&picture->Image()).fillRect(0, 0, 1, 1, Qt::black);
    // After writing through the mutable image, the picture no longer reports the samples, since
    // they no longer describe its pixels.
    EXPECT_EQ(picture->Samples(), nullptr);
    EXPECT_EQ(At(picture, 0, 0), QColor(Qt::black));
  }
  // Mid grey is Y, Cb and Cr at the middle of the full range.
  const QString grey = dir.filePath("grey.jpg");
  QImage flat(16, 16, QImage::Format_RGB32);
  flat.fill(QColor(128, 128, 128));
  ASSERT_TRUE(flat.save(grey, "JPEG", 95));
  ASSERT_TRUE(fw::ReadJpegSamples(grey.toStdString(), samples));
  // Luma row 8, column 8 is the centre of the 16 x 16 picture, and at half size the colour centre
  // is row 4, column 4. The byte stride is used because rows may be wider than the picture.
  EXPECT_NEAR(samples.Y()[8 * samples.lumaBytesPerRow + 8], 128, 1);
  EXPECT_NEAR(samples.Cb()[4 * samples.chromaBytesPerRow + 4], 128, 1);
  EXPECT_NEAR(samples.Cr()[4 * samples.chromaBytesPerRow + 4], 128, 1);
}

TEST(JpegSamples, OtherLayoutsAndDamagedFilesAreLeftToTheToolkit) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QImage image = Gradient(40, 30);
  ASSERT_TRUE(WriteJpeg(dir.filePath("444.jpg"), image, 1, 1));
  ASSERT_TRUE(WriteJpeg(dir.filePath("422.jpg"), image, 2, 1));
  ASSERT_TRUE(WriteJpeg(dir.filePath("420.jpg"), image, 2, 2));
  ASSERT_TRUE(image.convertToFormat(QImage::Format_Grayscale8).save(dir.filePath("grey.jpg")));
  ASSERT_TRUE(image.save(dir.filePath("png.jpg"), "PNG"));
  QFile whole(dir.filePath("420.jpg"));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  QFile cut(dir.filePath("cut.jpg"));
  // Copies the first half of a valid 4:2:0 file, so its headers are present but its data stops
  // short.
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly) && cut.write(whole.read(whole.size() / 2)) > 0);
  cut.close();
  // Opening for writing creates a zero-length file, and the temporary QFile closes it at once.
  QFile(dir.filePath("empty.jpg")).open(QIODevice::WriteOnly);

  fw::JpegSamples samples;
  EXPECT_TRUE(fw::ReadJpegSamples(dir.filePath("420.jpg").toStdString(), samples));
  for (const char* name : {"444.jpg", "422.jpg", "grey.jpg", "png.jpg", "cut.jpg", "empty.jpg",
                           "missing.jpg", ""})
    EXPECT_FALSE(fw::ReadJpegSamples(dir.filePath(name).toStdString(), samples)) << name;
}

// A file the decoder would go over thousands of times, or one larger than the toolkit takes, is
// no picture, whichever reader meets it; an ordinary progressive JPEG still is one.
TEST(PictureBounds, ScansRepeatedThousandsOfTimesOrTooManyPixelsMakeNoPicture) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto save = [&](const char* name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name;
    return dir.filePath(name).toStdString();
  };
  // The decoded size of this file is checked as 64 x 48 below.
  const QByteArray progressive = ProgressiveJpeg();
  ASSERT_FALSE(progressive.isEmpty());
  const std::string ordinary = save("progressive.jpg", progressive);
  // The same progressive file with its scans repeated 3000 times.
  const std::string hostile = save("scans.jpg", WithRepeatedScans(progressive, 3000));
  // 128 MB at four bytes a pixel is 8192 x 4096; one row more is too many. Its colour is stored
  // at half size, as the movie reads such files itself.
  const std::vector<uchar> grey(3 * 8192, 128);
  const QString huge = dir.filePath("huge.jpg");
  // Written with 2, 2 sampling, the layout ReadJpegSamples accepts, so the refusal below comes
  // from the size, not the layout.
  ASSERT_TRUE(WriteJpeg(huge, 8192, 4097, 2, 2, [&](int) { return grey.data(); }));

  fw::JpegSamples samples;
  EXPECT_TRUE(fw::ReadJpegSamples(ordinary, samples));
  // The ordinary progressive file opens through both readers.
  const auto picture = fw::GetFolderItem(ordinary)->OpenAsPicture();
  ASSERT_TRUE(picture);
  EXPECT_EQ(QSize(picture->Width(), picture->Height()), QSize(64, 48));
  // Each of the two files must be refused by both readers.
  for (const std::string& path : {hostile, huge.toStdString()}) {
    EXPECT_FALSE(fw::ReadJpegSamples(path, samples)) << path;
    EXPECT_FALSE(fw::GetFolderItem(path)->OpenAsPicture()) << path;
  }
}

}  // namespace
