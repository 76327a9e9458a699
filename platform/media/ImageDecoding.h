#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QImageReader;

// Pictures from outside the app (downloads, the disk cache, the user's
// files, animated GIFs) are decoded here, so one set of limits holds for
// all of them:
//
// - Only PNG, JPEG, GIF, WebP and BMP are read, the formats the app offers
//   to pick and lists in the photo library. The format is told from the
//   first bytes and its own decoder is chosen with Qt's format detection off,
//   whatever the name: anything else (ICO, CUR, SVG, SVGZ, TIFF, TGA,
//   WBMP...) is refused unread.
// - A file is opened without blocking, only when regular, and refused past
//   kMaxFileBytes.
// - kMaxSourcePixels: a picture whose header claims more pixels than this is
//   refused before any pixel is decoded (a few bytes can claim 60000 x 60000).
// - kMaxDimension: a larger picture is decoded scaled so its longest side is
//   this. JPEGs decode scaled; a PNG is read a row at a time into its scaled
//   picture, so neither holds the full-size pixels (an interlaced PNG, whose
//   rows come in passes over the whole picture, is decoded at full size
//   within Qt's allocation limit, and refused past it).
// - kMaxPixelsPerEncodedByte: a format that decodes at full size before
//   scaling (GIF, WebP, BMP) must also bring bytes in proportion to the
//   pixels it claims, or a 47-byte GIF claiming 5000 x 5000 costs
//   100 MB. Real pictures stay far below this; a 48-megapixel WebP of one
//   flat colour has about 560 pixels a byte. Beyond that, those formats are
//   held by Qt's own allocation limit (QImageReader::allocationLimit(),
//   128 MB here, about 32 megapixels), which is deliberately left as it is.
// - A PNG's chunk list is walked (lengths and types only) before any decoder
//   sees it, and only the chunks that make its pixels reach the decoder: the
//   critical ones (IHDR, PLTE, IDAT, IEND, and unknown critical chunks, which
//   a decoder must refuse) and the first tRNS before the image data. Text
//   (tEXt, zTXt, iTXt), colour profiles and metadata (iCCP, gAMA, cHRM, sRGB,
//   pHYs, eXIf...), unknown ancillary chunks, further tRNS and whatever
//   ancillary chunk follows the image data are left out: Qt's reader would
//   inflate every text chunk and profile whatever the pixels, libpng warns
//   about every duplicate, and none of them changes the pixels it produces. A PNG of more than kMaxPngChunks chunks, or
//   with a side past kMaxPngSide, is refused. The row reader for large PNGs holds libpng to the same chunks and to
//   small chunk allocations as well.
// - A JPEG's segment list is walked the same way: frame headers, tables,
//   scans and their data, restarts and the end reach the decoder, and of the
//   comments and application segments only the first JFIF (APP0), Adobe
//   (APP14) and Exif (APP1, for the orientation) segment, at most 64 KB
//   each. Qt's reader would keep every comment, Exif and profile segment.
//   A JPEG of more than kMaxJpegSegments segments or kMaxJpegScans scans is
//   refused: each scan makes the decoder pass over the whole picture again,
//   so a few bytes repeated thousands of times would cost minutes, and a
//   flood of tiny segments would cost the walk more than the pixels do.
namespace ImageDecoding {

inline constexpr int kMaxDimension = 4096;
inline constexpr qint64 kMaxSourcePixels = 64LL * 1024 * 1024;
inline constexpr qint64 kMaxPixelsPerEncodedByte = 1024;
inline constexpr qint64 kMaxPngChunks = 1'000'000;
inline constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
// Progressive JPEGs as encoders write them have 10 scans (18 for CMYK); a
// file at kMaxFileBytes holds about a thousand full metadata segments.
inline constexpr qint64 kMaxJpegScans = 64;
inline constexpr qint64 kMaxJpegSegments = 10'000;
// libpng's own default, spelled out: a wider row costs libpng more than the
// scaled picture does.
inline constexpr int kMaxPngSide = 1'000'000;

// Readies a reader positioned on a picture: false (and why) when the picture
// is in a format the app does not read, does not tell its size, claims more
// than kMaxSourcePixels, or more than kMaxPixelsPerEncodedByte while its
// format cannot decode scaled, or is a PNG or JPEG whose walk refuses it;
// otherwise sets the format's own decoder (dropping any Qt chose by
// sniffing) and asks for a scaled decode when it is larger than
// kMaxDimension. A PNG or JPEG that carries parts left out is then read
// through a device of its kept parts, a child of the reader's device, which
// must be able to seek. A reader of a file is refused: decodeFile reads
// files. Safe on any thread.
[[nodiscard]] bool prepareReader(QImageReader& reader, QString* error = nullptr);

// A null image when the bytes are not a picture or break a limit (error
// then says why). The result's longest side is at most kMaxDimension.
// Safe on any thread.
QImage decode(const QByteArray& bytes, QString* error = nullptr);
QImage decodeFile(const QString& path, QString* error = nullptr);

// An animated picture's decoder holds several pictures of its whole canvas
// at once (the canvas each frame is drawn on, the frame it hands over, and
// that frame scaled), where a still picture's holds one. So that an animated
// picture costs no more than a still one decoded at full size within Qt's
// 128 MB allocation limit, its canvas may have kAnimationCanvasCopies times
// fewer pixels (about 11 megapixels, 3344 x 3344): an animated WebP through
// decode() and any picture through prepareAnimationReader() with a larger
// canvas is refused before any frame is decoded.
inline constexpr int kAnimationCanvasCopies = 3;
inline constexpr qint64 kMaxAnimationCanvasPixels = 128LL * 1024 * 1024 / 4 / kAnimationCanvasCopies;

// prepareReader for a reader that will read every frame: also false (and
// why) when the canvas (a GIF's logical screen, an animated WebP's canvas,
// else the picture's size) has more than kMaxAnimationCanvasPixels. `canvas`,
// when given, receives its size.
[[nodiscard]] bool prepareAnimationReader(QImageReader& reader, QSize* canvas, QString* error = nullptr);

// The picture's centre square scaled to `side` x `side` pixels (the picture
// itself when null or `side` is not positive). It costs the thumbnail and
// little more: the square is cut before it is scaled, read in place, so a
// sliver (4096 x 1) is never scaled to fill the square first (1,105,920 x
// 270 pixels at a 270-pixel cell). Safe on any thread.
QImage squareThumbnail(const QImage& picture, int side);

// Tests only: runs first in every decode (decode, decodeFile,
// prepareReader), on the decoding thread, so a test can make a decode as slow
// as a hostile picture makes it. Null: none.
void setDecodeStartHookForTesting(void (*hook)());

} // namespace ImageDecoding
