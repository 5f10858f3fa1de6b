#pragma once

// JPEG files that cost a reader far more than any real picture would.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

// A real progressive JPEG of a small picture, as cameras and the toolkit write them.
inline QByteArray ProgressiveJpeg(int width = 64, int height = 48) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(4 * x, 4 * y, 255 - 2 * x));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  return writer.write(image) ? jpeg : QByteArray();
}

// `jpeg` with its last scan header repeated `times` times, declaring a size of `side` by `side`:
// a few kilobytes that have the decoder go over every block of that size once per repeat.
inline QByteArray WithRepeatedScans(const QByteArray& jpeg, int times, int side = 2000) {
  const qsizetype scan = jpeg.lastIndexOf(QByteArray("\xff\xda", 2));
  const qsizetype end = jpeg.lastIndexOf(QByteArray("\xff\xd9", 2));
  if (scan < 0 || end < scan) return {};
  const int length = static_cast<unsigned char>(jpeg[scan + 2]) << 8 |
                     static_cast<unsigned char>(jpeg[scan + 3]);
  QByteArray hostile = jpeg.left(end) + jpeg.mid(scan, 2 + length).repeated(times) + jpeg.mid(end);
  const qsizetype frame = hostile.indexOf(QByteArray("\xff\xc2", 2));
  if (frame < 0) return {};
  for (const qsizetype at : {frame + 5, frame + 7}) {  // height, then width
    hostile[at] = static_cast<char>(side >> 8);
    hostile[at + 1] = static_cast<char>(side & 0xff);
  }
  return hostile;
}
