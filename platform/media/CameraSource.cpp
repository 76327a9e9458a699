/*
 * Turns camera frames into the forms the app needs, and hands them out. A CameraFrame holds either
 * a QImage or a shared I420 buffer (Yuv) that fromI420 or fromVideoFrame builds with 64-byte row
 * strides. toImage, writeI420 and scaledToFill turn either kind into RGB32, encoder planes or an
 * aspect-fill preview. CameraSource::create picks a source from an installed factory, the
 * VELUMO_CAMERA variable or the system's video inputs. deliverFrame runs on the producing thread:
 * it stores the frame in a mutex-guarded mailbox, scales a preview copy outside the lock, passes
 * the frame to live sinks and queues at most one frameAvailable. Sequence numbers stop
 * setPreviewSize and deliverFrame from replacing a newer preview with an older one.
 */
#include "platform/media/CameraSource.h"

#include <QMediaDevices>
#include <QPainter>
#include <QRegularExpression>
#include <QVideoFrame>
#include <algorithm>
#include <cmath>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include "platform/base/Console.h"
#include "platform/base/MainQueue.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/QtCameraSource.h"
#include "platform/media/SyntheticCameraSource.h"

namespace {
// A function-local static, so the factory exists on first use whatever the order of static
// initialisation; create() and setFactory() both reach it through here.
CameraSource::Factory& installedFactory()
{
    static CameraSource::Factory factory;
    return factory;
}

// "synthetic", "synthetic:1280x720" or "synthetic:1280x720@25".
std::unique_ptr<CameraSource> syntheticFromSetting(const QString& setting)
{
    // Groups 1 and 2 are width and height, group 3 the frame rate. Anything else, such as
    // "synthetic:" alone or trailing text, fails the match, and the caller logs it and falls back
    // to the defaults.
    static const QRegularExpression pattern(QStringLiteral(R"(^synthetic(?::(\d+)x(\d+)(?:@(\d+))?)?$)"));
    const QRegularExpressionMatch match = pattern.match(setting);
    if (!match.hasMatch())
        return nullptr;
    QSize size = SyntheticCameraSource::defaultSize;
    int fps = SyntheticCameraSource::defaultFrameRate;
    if (match.hasCaptured(1)) {
        const QSize asked(match.captured(1).toInt(), match.captured(2).toInt());
        // An out-of-range size such as 8x8 or 8000x4500 is silently ignored and the default size
        // kept. The rate is clamped instead: "@240" becomes 120 and "@0" becomes 1.
        if (asked.width() >= 16 && asked.height() >= 16 && asked.width() <= 7680 && asked.height() <= 4320)
            size = asked;
    }
    if (match.hasCaptured(3))
        fps = std::clamp(match.captured(3).toInt(), 1, 120);
    return std::make_unique<SyntheticCameraSource>(size, fps);
}
// Rows of every plane start on this boundary, so libyuv's vector code runs
// on whole rows.
constexpr int planeAlignment = 64;

// Rounds up to the next multiple of 64: width 1 gives 64, 640 stays 640, 641 gives 704.
int alignedStride(int width)
{
    return (width + planeAlignment - 1) / planeAlignment * planeAlignment;
}

// Any matrix other than Bt709 takes the BT.601 tables; full-range BT.601 uses libyuv's JPEG
// constants.
const libyuv::YuvConstants* yuvConstants(CameraFrame::Matrix matrix, bool fullRange)
{
    if (matrix == CameraFrame::Matrix::Bt709)
        return fullRange ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    return fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

// The part of a `source`-sized frame that fills `target` once scaled
// (aspect-fill), centred, in whole pixels; `even` keeps its corner on even
// pixels, where 4:2:0 chroma samples start.
QRect fillCrop(QSize source, QSize target, bool even)
{
    // The larger ratio, so the scaled source covers the target in both directions. Example: source
    // 1920x1080, target 400x400: scale = max(0.208, 0.370) = 0.370, width = height = 1080, left =
    // (1920 - 1080) / 2 = 420, top = 0.
    const double scale = std::max(double(target.width()) / source.width(), double(target.height()) / source.height());
    const int width = std::clamp(int(std::lround(target.width() / scale)), 1, source.width());
    const int height = std::clamp(int(std::lround(target.height() / scale)), 1, source.height());
    int left = (source.width() - width) / 2;
    int top = (source.height() - height) / 2;
    if (even) {
        // Clearing bit 0 rounds an odd offset down (421 becomes 420) with the same size, so the
        // crop still lies inside the source.
        left &= ~1;
        top &= ~1;
    }
    return QRect(left, top, width, height);
}

} // namespace

// ---- CameraFrame ---------------------------------------------------------------

struct CameraFrame::Yuv {
    QSize size;
    std::unique_ptr<uint8_t[]> bytes;
    uint8_t* planes[3] = {};
    int strides[3] = {};
    Matrix matrix = Matrix::Bt601;
    bool fullRange = false;

    // Y gets a full-width stride and U and V a half-width one rounded up, all in one allocation
    // laid out Y, U, V. For 1920x1080 the strides are 1920 and 960, lumaBytes 2073600 and
    // chromaBytes 960 * 540 = 518400.
    Yuv(QSize frameSize, Matrix frameMatrix, bool frameFullRange)
        : size(frameSize)
        , matrix(frameMatrix)
        , fullRange(frameFullRange)
    {
        strides[0] = alignedStride(size.width());
        strides[1] = strides[2] = alignedStride((size.width() + 1) / 2);
        const size_t lumaBytes = size_t(strides[0]) * size.height();
        const size_t chromaBytes = size_t(strides[1]) * ((size.height() + 1) / 2);
        bytes.reset(new uint8_t[lumaBytes + 2 * chromaBytes]);
        planes[0] = bytes.get();
        planes[1] = planes[0] + lumaBytes;
        planes[2] = planes[1] + chromaBytes;
    }
};

CameraFrame::CameraFrame(const QImage& image)
    : m_image(image)
{
}

CameraFrame CameraFrame::fromI420(QSize size, const uchar* y, int yStride, const uchar* u, int uStride, const uchar* v,
                                  int vStride, Matrix matrix, bool fullRange)
{
    CameraFrame frame;
    // An empty size or a missing plane gives a null frame.
    if (size.isEmpty() || !y || !u || !v)
        return frame;
    auto yuv = std::make_shared<Yuv>(size, matrix, fullRange);
    // The planes are copied into the frame's own buffer, so the frame stays valid after the
    // caller's buffers are freed.
    libyuv::I420Copy(y, yStride, u, uStride, v, vStride, yuv->planes[0], yuv->strides[0], yuv->planes[1],
                     yuv->strides[1], yuv->planes[2], yuv->strides[2], size.width(), size.height());
    frame.m_yuv = std::move(yuv);
    return frame;
}

CameraFrame CameraFrame::fromVideoFrame(const QVideoFrame& videoFrame)
{
    // Mapping needs a non-const frame, hence the local copy of the argument.
    QVideoFrame source = videoFrame;
    if (!source.isValid() || !source.map(QVideoFrame::ReadOnly))
        return CameraFrame();

    const QVideoFrameFormat format = source.surfaceFormat();
    const QSize size = source.size();
    // Any colour space other than BT.709 is treated as BT.601, and only an explicitly full range
    // counts as full.
    const Matrix matrix = format.colorSpace() == QVideoFrameFormat::ColorSpace_BT709 ? Matrix::Bt709 : Matrix::Bt601;
    const bool fullRange = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    auto yuv = std::make_shared<Yuv>(size, matrix, fullRange);
    uint8_t* const* out = yuv->planes;
    const int* outStrides = yuv->strides;
    const int width = size.width();
    const int height = size.height();

    int result = -1;
    switch (source.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
        result = libyuv::I420Copy(source.bits(0), source.bytesPerLine(0), source.bits(1), source.bytesPerLine(1),
                                  source.bits(2), source.bytesPerLine(2), out[0], outStrides[0], out[1], outStrides[1],
                                  out[2], outStrides[2], width, height);
        break;
    case QVideoFrameFormat::Format_YV12:
        // YV12 stores V before U, so planes 2 and 1 are passed swapped to put U in out[1].
        result = libyuv::I420Copy(source.bits(0), source.bytesPerLine(0), source.bits(2), source.bytesPerLine(2),
                                  source.bits(1), source.bytesPerLine(1), out[0], outStrides[0], out[1], outStrides[1],
                                  out[2], outStrides[2], width, height);
        break;
    case QVideoFrameFormat::Format_NV12:
        // NV12 and NV21 carry one interleaved chroma plane, which libyuv splits into the two
        // output planes.
        result = libyuv::NV12ToI420(source.bits(0), source.bytesPerLine(0), source.bits(1), source.bytesPerLine(1),
                                    out[0], outStrides[0], out[1], outStrides[1], out[2], outStrides[2], width, height);
        break;
    case QVideoFrameFormat::Format_NV21:
        result = libyuv::NV21ToI420(source.bits(0), source.bytesPerLine(0), source.bits(1), source.bytesPerLine(1),
                                    out[0], outStrides[0], out[1], outStrides[1], out[2], outStrides[2], width, height);
        break;
    case QVideoFrameFormat::Format_YUYV:
        result = libyuv::YUY2ToI420(source.bits(0), source.bytesPerLine(0), out[0], outStrides[0], out[1],
                                    outStrides[1], out[2], outStrides[2], width, height);
        break;
    case QVideoFrameFormat::Format_UYVY:
        result = libyuv::UYVYToI420(source.bits(0), source.bytesPerLine(0), out[0], outStrides[0], out[1],
                                    outStrides[1], out[2], outStrides[2], width, height);
        break;
    // Any other pixel format leaves result at -1, which sends the frame down the image path below.
    default:
        break;
    }
    source.unmap();

    CameraFrame frame;
    // libyuv returns 0 on success. Any failure, including an unsupported format, falls back to
    // Qt's conversion of the original frame, and the unused Yuv buffer is freed with its pointer.
    if (result == 0)
        frame.m_yuv = std::move(yuv);
    else
        frame.m_image = videoFrame.toImage();
    return frame;
}

QSize CameraFrame::size() const
{
    // A null frame has neither, so it reports the null image's size.
    return m_yuv ? m_yuv->size : m_image.size();
}

const uchar* CameraFrame::plane(int index) const
{
    // An image frame or an index outside 0..2 gives nullptr here and a stride of 0 below.
    return m_yuv && index >= 0 && index < 3 ? m_yuv->planes[index] : nullptr;
}

int CameraFrame::stride(int index) const
{
    return m_yuv && index >= 0 && index < 3 ? m_yuv->strides[index] : 0;
}

CameraFrame::Matrix CameraFrame::matrix() const
{
    // Image frames report the defaults: Bt601, not full range.
    return m_yuv ? m_yuv->matrix : Matrix::Bt601;
}

bool CameraFrame::isFullRange() const
{
    return m_yuv && m_yuv->fullRange;
}

QImage CameraFrame::toImage() const
{
    if (!m_yuv)
        return m_image;
    // Converted anew on each call; CameraSource::latestFrame caches the result.
    QImage image(m_yuv->size, QImage::Format_RGB32);
    libyuv::I420ToARGBMatrix(m_yuv->planes[0], m_yuv->strides[0], m_yuv->planes[1], m_yuv->strides[1], m_yuv->planes[2],
                             m_yuv->strides[2], image.bits(), int(image.bytesPerLine()),
                             yuvConstants(m_yuv->matrix, m_yuv->fullRange), image.width(), image.height());
    return image;
}

bool CameraFrame::writeI420(QSize size, uchar* const planes[3], const int strides[3]) const
{
    if (isNull() || size.isEmpty())
        return false;
    // Only BT.601 limited-range planes can go out plane by plane, because that is the encoding the
    // output promises: a straight copy at the same size, otherwise bilinear scaling of each plane.
    if (m_yuv && m_yuv->matrix == Matrix::Bt601 && !m_yuv->fullRange) {
        const Yuv& yuv = *m_yuv;
        if (yuv.size == size)
            return libyuv::I420Copy(yuv.planes[0], yuv.strides[0], yuv.planes[1], yuv.strides[1], yuv.planes[2],
                                    yuv.strides[2], planes[0], strides[0], planes[1], strides[1], planes[2], strides[2],
                                    size.width(), size.height())
                == 0;
        return libyuv::I420Scale(yuv.planes[0], yuv.strides[0], yuv.planes[1], yuv.strides[1], yuv.planes[2],
                                 yuv.strides[2], yuv.size.width(), yuv.size.height(), planes[0], strides[0], planes[1],
                                 strides[1], planes[2], strides[2], size.width(), size.height(),
                                 libyuv::kFilterBilinear)
            == 0;
    }
    // Another matrix or range goes through RGB, so the movie's tag holds.
    QImage image = toImage();
    // Any other format becomes RGB32 first, since libyuv's ARGB routines read 4-byte pixels.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32
        && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    // This stretches to `size` without cropping, unlike scaledToFill.
    if (image.size() != size) {
        QImage scaled(size, image.format());
        libyuv::ARGBScale(image.constBits(), int(image.bytesPerLine()), image.width(), image.height(), scaled.bits(),
                          int(scaled.bytesPerLine()), size.width(), size.height(), libyuv::kFilterBilinear);
        image = std::move(scaled);
    }
    // libyuv's ARGBToI420 is BT.601 limited range.
    return libyuv::ARGBToI420(image.constBits(), int(image.bytesPerLine()), planes[0], strides[0], planes[1],
                              strides[1], planes[2], strides[2], size.width(), size.height())
        == 0;
}

QImage CameraFrame::scaledToFill(QSize size, QImage reuse) const
{
    if (isNull() || size.isEmpty())
        return QImage();

    if (m_yuv) {
        // Only the visible part is converted, then scaled like an image:
        // cheaper than scaling three planes and converting the result.
        const Yuv& yuv = *m_yuv;
        const QRect crop = fillCrop(yuv.size, size, true);
        // Chroma has half the rows and columns of luma. Because the crop's corner is even, top / 2
        // and left / 2 land on the chroma sample of the corner pixel: a crop at (420, 0) starts
        // 210 bytes into each chroma plane.
        const int chromaOffset = crop.top() / 2 * yuv.strides[1] + crop.left() / 2;
        // One intermediate image per thread, kept between calls, so a steady crop size reuses its
        // allocation; it is reallocated only when the crop size changes.
        thread_local QImage visible;
        if (visible.size() != crop.size())
            visible = QImage(crop.size(), QImage::Format_RGB32);
        libyuv::I420ToARGBMatrix(yuv.planes[0] + crop.top() * yuv.strides[0] + crop.left(), yuv.strides[0],
                                 yuv.planes[1] + chromaOffset, yuv.strides[1], yuv.planes[2] + chromaOffset,
                                 yuv.strides[2], visible.bits(), int(visible.bytesPerLine()),
                                 yuvConstants(yuv.matrix, yuv.fullRange), crop.width(), crop.height());
        // `reuse` is written into only when it matches and isDetached, meaning no other QImage
        // shares its pixels, so an image someone else still shows is never overwritten.
        QImage out = reuse.size() == size && reuse.format() == QImage::Format_RGB32 && reuse.isDetached()
            ? std::move(reuse)
            : QImage(size, QImage::Format_RGB32);
        libyuv::ARGBScale(visible.constBits(), int(visible.bytesPerLine()), crop.width(), crop.height(), out.bits(),
                          int(out.bytesPerLine()), size.width(), size.height(), libyuv::kFilterBilinear);
        return out;
    }

    // libyuv reads 32-bit pixels in the byte order of Qt's RGB32 / ARGB32
    // on this machine; an image with alpha is scaled premultiplied.
    QImage source = m_image;
    // An image with alpha keeps it, premultiplied, so the bilinear filter weights each colour by
    // its alpha.
    const bool opaque = !source.hasAlphaChannel();
    const QImage::Format outFormat = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (source.format() != outFormat)
        source = source.convertToFormat(outFormat);
    const QRect crop = fillCrop(source.size(), size, false);
    QImage out = reuse.size() == size && reuse.format() == outFormat && reuse.isDetached() ? std::move(reuse)
                                                                                           : QImage(size, outFormat);
    // The crop's byte offset uses 4 bytes per pixel, which holds for both output formats.
    libyuv::ARGBScale(source.constBits() + crop.top() * source.bytesPerLine() + crop.left() * 4,
                      int(source.bytesPerLine()), crop.width(), crop.height(), out.bits(), int(out.bytesPerLine()),
                      size.width(), size.height(), libyuv::kFilterBilinear);
    return out;
}

// ---- CameraSource --------------------------------------------------------------

std::unique_ptr<CameraSource> CameraSource::create()
{
    // An installed factory overrides everything, the environment variable included.
    if (installedFactory())
        return installedFactory()();

    // Trimmed and lowercased, so " Synthetic:640x480 " matches as well.
    const QString setting = qEnvironmentVariable("VELUMO_CAMERA").trimmed().toLower();
    if (setting == QLatin1String("none"))
        return std::make_unique<NoCameraSource>();
    // Any value that starts with "synthetic" but does not parse still gives a synthetic camera
    // with the defaults, after a log line.
    if (setting.startsWith(QLatin1String("synthetic"))) {
        if (auto synthetic = syntheticFromSetting(setting))
            return synthetic;
        Console::log(
            QStringLiteral("VELUMO_CAMERA: unknown setting \"%1\", using the default synthetic camera").arg(setting));
        return std::make_unique<SyntheticCameraSource>();
    }
    // The media backend is settled before the device list is asked for.
    MediaBackend::ensureSelected();
    if (!QMediaDevices::videoInputs().isEmpty())
        return std::make_unique<QtCameraSource>();
    // Also reached for an unset or unrecognised setting when the system lists no video input.
    return std::make_unique<NoCameraSource>();
}

CameraSource::Factory CameraSource::setFactory(Factory factory)
{
    // Returns the old factory so a test can put it back; installing an empty Factory restores the
    // normal choice.
    return std::exchange(installedFactory(), std::move(factory));
}

CameraSource::CameraSource(QObject* parent)
    : QObject(parent)
{
}

CameraSource::~CameraSource() = default;

QImage CameraSource::latestFrame() const
{
    std::lock_guard lock(m_frameMutex);
    // Converted lazily under the lock, once per frame; deliverFrame clears this cache, which is
    // mutable for that reason.
    if (m_latestImage.isNull() && !m_latest.isNull())
        m_latestImage = m_latest.toImage();
    return m_latestImage;
}

CameraFrame CameraSource::latestCameraFrame() const
{
    std::lock_guard lock(m_frameMutex);
    return m_latest;
}

void CameraSource::setPreviewSize(QSize pixels)
{
    // Every empty size, for example 0x100, becomes the null size, so the comparison below treats
    // all empty sizes alike.
    if (pixels.isEmpty())
        pixels = QSize();
    CameraFrame latest;
    qint64 sequence = 0;
    {
        std::lock_guard lock(m_frameMutex);
        if (pixels == m_previewSize)
            return;
        m_previewSize = pixels;
        m_latestPreview = QImage();
        m_sparePreview = QImage();
        // Reset to 0 so that the scale below, or any later frame's preview, is accepted.
        m_previewSequence = 0;
        latest = m_latest;
        sequence = m_latestSequence;
    }
    // The view has a new size now; waiting for the camera's next frame would
    // leave it a frame behind.
    if (pixels.isEmpty() || latest.isNull())
        return;
    // Scaled outside the lock. The result is dropped if the size changed meanwhile, or if
    // deliverFrame already stored a preview for this frame or a newer one.
    QImage scaled = latest.scaledToFill(pixels);
    std::lock_guard lock(m_frameMutex);
    if (m_previewSize == pixels && m_previewSequence < sequence) {
        m_latestPreview = std::move(scaled);
        m_previewSequence = sequence;
    }
}

QSize CameraSource::previewSize() const
{
    std::lock_guard lock(m_frameMutex);
    return m_previewSize;
}

QImage CameraSource::latestPreviewFrame() const
{
    std::lock_guard lock(m_frameMutex);
    return m_latestPreview;
}

bool CameraSource::addFrameSink(const std::shared_ptr<FrameSink>& sink)
{
    // Refused when the source has no camera, so the caller can tell there is nothing to receive.
    if (!sink || !available())
        return false;
    std::lock_guard lock(m_sinkMutex);
    // Adding the same sink twice changes nothing and still reports success.
    for (const auto& existing : m_sinks)
        if (existing.lock() == sink)
            return true;
    m_sinks.push_back(sink);
    return true;
}

void CameraSource::removeFrameSink(const std::shared_ptr<FrameSink>& sink)
{
    std::lock_guard lock(m_sinkMutex);
    // Also prunes the entries whose sinks have gone away.
    std::erase_if(m_sinks, [&](const std::weak_ptr<FrameSink>& held) {
        const auto alive = held.lock();
        return !alive || alive == sink;
    });
}

void CameraSource::deliverFrame(const CameraFrame& frame, qint64 timestampUs)
{
    if (frame.isNull())
        return;
    QSize previewSize;
    QImage spare;
    qint64 sequence = 0;
    {
        std::lock_guard lock(m_frameMutex);
        m_latest = frame;
        // Clears the cached image, so latestFrame converts the new frame.
        m_latestImage = QImage();
        sequence = ++m_latestSequence;
        previewSize = m_previewSize;
        // The spare preview is taken out of the mailbox, so the scale below can write into it
        // without holding the lock.
        spare = std::exchange(m_sparePreview, QImage());
    }
    ++m_frameCount;

    // Scaled here, off the interface thread, and outside the lock, so a
    // paint reading the mailbox never waits for it.
    if (!previewSize.isEmpty()) {
        QImage scaled = frame.scaledToFill(previewSize, std::move(spare));
        std::lock_guard lock(m_frameMutex);
        // Stored only if the size is still the one scaled for and no newer frame's preview got in
        // first; otherwise the result is dropped. The displaced preview becomes the next spare.
        if (m_previewSize == previewSize && m_previewSequence < sequence) {
            m_sparePreview = std::exchange(m_latestPreview, std::move(scaled));
            m_previewSequence = sequence;
        }
    }

    // Live sinks are copied under the lock and called without it. A sink may then add or remove
    // sinks from pushFrame, and a slow sink never blocks those calls.
    std::vector<std::shared_ptr<FrameSink>> sinks;
    {
        std::lock_guard lock(m_sinkMutex);
        sinks.reserve(m_sinks.size());
        for (const auto& held : m_sinks)
            if (auto sink = held.lock())
                sinks.push_back(std::move(sink));
    }
    for (const auto& sink : sinks)
        sink->pushFrame(frame, timestampUs);

    // One notification in flight at most: frames that arrive before the
    // preview has read the mailbox just replace its content.
    if (!m_notifyPending.exchange(true)) {
        // Queued to this object's thread, with the object as context, so the call is dropped if
        // the source is destroyed before it runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_notifyPending = false;
                emit frameAvailable();
            },
            Qt::QueuedConnection);
    }
}

void CameraSource::paintAspectFill(QPainter& painter, const QRectF& target, const QImage& frame)
{
    if (frame.isNull() || target.isEmpty())
        return;
    const QSizeF source = frame.size();
    // The same aspect-fill as fillCrop, in floating point, with the painter doing the scaling:
    // 1920x1080 into 300x300 gives scale 0.278 and a 1080x1080 source rect starting at x 420.
    const double scale = std::max(target.width() / source.width(), target.height() / source.height());
    const QSizeF visible(target.width() / scale, target.height() / scale);
    const QRectF sourceRect(QPointF((source.width() - visible.width()) / 2, (source.height() - visible.height()) / 2),
                            visible);
    painter.drawImage(target, frame, sourceRect);
}

NoCameraSource::NoCameraSource(QObject* parent)
    : CameraSource(parent)
{
}

// Always fails; the error text is written only when the caller asks for it.
bool NoCameraSource::setTorch(bool, QString* error)
{
    if (error)
        *error = QStringLiteral("No camera");
    return false;
}

void NoCameraSource::captureStillImage(QObject* context, StillCompletion completion)
{
    if (!completion)
        return;
    // Still answered asynchronously on the main queue, with empty data, so callers see the same
    // ordering as with a real camera.
    MainQueue::async(context, [completion = std::move(completion)] { completion({}); });
}
