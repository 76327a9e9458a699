#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QImageReader;

// Pictures from outside the app (downloads, the disk cache, the user's
// files, animated GIFs) are decoded here, so one set of limits holds for
// all of them:
//
// - kMaxSourcePixels: a picture whose header claims more pixels than this is
//   refused before any pixel is decoded (a few bytes can claim 60000 x 60000).
// - kMaxDimension: a larger picture is decoded scaled so its longest side is
//   this. JPEGs decode scaled; a PNG is read a row at a time into its scaled
//   picture, so neither holds the full-size pixels (an interlaced PNG, whose
//   rows come in passes over the whole picture, is decoded at full size
//   within Qt's allocation limit, and refused past it).
// - kMaxPixelsPerEncodedByte: a format that decodes at full size before
//   scaling (GIF, WebP, TIFF, BMP...) must also bring bytes in proportion to
//   the pixels it claims, or a 47-byte GIF claiming 5000 x 5000 costs
//   100 MB. Real pictures stay far below this; a 48-megapixel WebP of one
//   flat colour has about 560 pixels a byte. Beyond that, those formats are
//   held by Qt's own allocation limit (QImageReader::allocationLimit(),
//   128 MB here, about 32 megapixels), which is deliberately left as it is.
// - A format that cannot tell its size before decoding (MNG, ICNS) is not
//   read: a 33-byte MNG header would cost up to that allocation limit.
// - A PNG's chunk list is walked (lengths and types only) before any decoder
//   sees it, and only the chunks that make its pixels reach the decoder: the
//   critical ones (IHDR, PLTE, IDAT, IEND, and unknown critical chunks, which
//   a decoder must refuse) and tRNS. Text (tEXt, zTXt, iTXt), colour
//   profiles and metadata (iCCP, gAMA, cHRM, sRGB, pHYs, eXIf...) and unknown
//   ancillary chunks are left out: Qt's reader would inflate every text chunk
//   and profile whatever the pixels, and none of them changes the pixels it
//   produces. A PNG of more than kMaxPngChunks chunks is refused. The row
//   reader for large PNGs holds libpng to the same chunks and to small chunk
//   allocations as well.
namespace ImageDecoding {

inline constexpr int kMaxDimension = 4096;
inline constexpr qint64 kMaxSourcePixels = 64LL * 1024 * 1024;
inline constexpr qint64 kMaxPixelsPerEncodedByte = 1024;
inline constexpr qint64 kMaxPngChunks = 1'000'000;
// libpng's own default, spelled out: a wider row costs libpng more than the
// scaled picture does.
inline constexpr int kMaxPngSide = 1'000'000;

// Readies a reader positioned on a picture: false (and why) when the picture
// does not tell its size, claims more than kMaxSourcePixels, or more than
// kMaxPixelsPerEncodedByte while its format cannot decode scaled, or is a
// PNG whose chunk list is refused; otherwise asks for a scaled decode when
// it is larger than kMaxDimension. A PNG that carries chunks left out is
// then read through a device of its kept chunks, a child of the reader's
// device, which must be able to seek; a PNG file with such chunks is refused
// here (the reader may own the file and delete it) and read by decodeFile.
// Safe on any thread.
[[nodiscard]] bool prepareReader(QImageReader& reader, QString* error = nullptr);

// A null image when the bytes are not a picture or break a limit (error
// then says why). The result's longest side is at most kMaxDimension.
// Safe on any thread.
QImage decode(const QByteArray& bytes, QString* error = nullptr);
QImage decodeFile(const QString& path, QString* error = nullptr);

} // namespace ImageDecoding
