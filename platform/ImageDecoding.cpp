#include "platform/ImageDecoding.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageReader>

namespace ImageDecoding {
namespace {

void setError(QString* error, const QString& why)
{
    if (error)
        *error = why;
}

QImage readBounded(QImageReader& reader, QString* error)
{
    reader.setAutoTransform(true);
    if (!prepareReader(reader, error))
        return {};
    QImage image = reader.read();
    if (image.isNull()) {
        setError(error, reader.errorString());
        return {};
    }
    // A format that could not tell its size up front is bounded by Qt's
    // allocation limit alone; its result still gets the common size.
    if (image.width() > kMaxDimension || image.height() > kMaxDimension) {
        const QSize fitted = image.size().scaled(kMaxDimension, kMaxDimension, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// What the picture makes the decoder allocate. Qt's GIF reader reports the
// first frame's size, yet fills a canvas of the logical screen's size,
// which the header gives.
QSize claimedSize(QImageReader& reader)
{
    QSize size = reader.size();
    QIODevice* device = reader.device();
    if (reader.format() == "gif" && device && !device->isSequential()) {
        const qint64 position = device->pos();
        device->seek(0);
        const QByteArray header = device->read(10);
        device->seek(position);
        if (header.size() == 10) {
            const auto le16 = [&header](int at) { return int(quint8(header[at])) | int(quint8(header[at + 1])) << 8; };
            size = size.expandedTo(QSize(le16(6), le16(8)));
        }
    }
    return size;
}

} // namespace

bool prepareReader(QImageReader& reader, QString* error)
{
    const QSize size = claimedSize(reader);
    if (!size.isValid() || size.isEmpty())
        return true;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxSourcePixels) {
        setError(error, QStringLiteral("picture of %1 x %2 pixels is larger than the %3 pixels allowed")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(kMaxSourcePixels));
        return false;
    }
    const qint64 encodedBytes = reader.device() ? reader.device()->size() : 0;
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) && encodedBytes > 0
        && pixels > encodedBytes * kMaxPixelsPerEncodedByte) {
        setError(error, QStringLiteral("picture of %1 x %2 pixels in %3 bytes is out of proportion")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(encodedBytes));
        return false;
    }
    // A sliver (60000 x 1) would scale to nothing; one pixel is the least.
    if (size.width() > kMaxDimension || size.height() > kMaxDimension)
        reader.setScaledSize(size.scaled(kMaxDimension, kMaxDimension, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return true;
}

QImage decode(const QByteArray& bytes, QString* error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (bytes.isEmpty() || !buffer.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("no picture data"));
        return {};
    }
    QImageReader reader(&buffer);
    return readBounded(reader, error);
}

QImage decodeFile(const QString& path, QString* error)
{
    QImageReader reader(path);
    return readBounded(reader, error);
}

} // namespace ImageDecoding
