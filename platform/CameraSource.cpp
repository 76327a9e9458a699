/*
 * Builds the camera source the app uses and implements the parts every source shares. create tries
 * an installed factory, then the VELUMO_CAMERA setting, then the system camera list, in that
 * order. Subclasses call deliverFrame from their capture thread. It stores the frame in a
 * mutex-guarded mailbox read by latestFrame, hands it to the sinks registered with addFrameSink,
 * and posts at most one queued frameAvailable at a time. NoCameraSource answers capture and torch
 * requests with nothing.
 */
#include "platform/CameraSource.h"

#include <QMediaDevices>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

#include "platform/Console.h"
#include "platform/MainQueue.h"
#include "platform/MediaPlayer.h"
#include "platform/QtCameraSource.h"
#include "platform/SyntheticCameraSource.h"

namespace {
CameraSource::Factory& installedFactory()
{
    static CameraSource::Factory factory;
    return factory;
}

// "synthetic", "synthetic:1280x720" or "synthetic:1280x720@25".
std::unique_ptr<CameraSource> syntheticFromSetting(const QString& setting)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^synthetic(?::(\d+)x(\d+)(?:@(\d+))?)?$)"));
    const QRegularExpressionMatch match = pattern.match(setting);
    if (!match.hasMatch())
        return nullptr;
    QSize size = SyntheticCameraSource::defaultSize;
    int fps = SyntheticCameraSource::defaultFrameRate;
    if (match.hasCaptured(1)) {
        const QSize asked(match.captured(1).toInt(), match.captured(2).toInt());
        // Sizes outside 16x16 to 7680x4320 keep the default, and a number too large for int reads
        // as 0 and also falls back. Example: synthetic:8x8@200 gives the default size at 120 fps.
        if (asked.width() >= 16 && asked.height() >= 16 && asked.width() <= 7680 && asked.height() <= 4320)
            size = asked;
    }
    if (match.hasCaptured(3))
        fps = std::clamp(match.captured(3).toInt(), 1, 120);
    return std::make_unique<SyntheticCameraSource>(size, fps);
}
} // namespace

std::unique_ptr<CameraSource> CameraSource::create()
{
    if (installedFactory())
        return installedFactory()();

    const QString setting = qEnvironmentVariable("VELUMO_CAMERA").trimmed().toLower();
    if (setting == QLatin1String("none"))
        return std::make_unique<NoCameraSource>();
    // Any value starting with synthetic yields a synthetic camera, the default one when the rest
    // does not parse.
    if (setting.startsWith(QLatin1String("synthetic"))) {
        if (auto synthetic = syntheticFromSetting(setting))
            return synthetic;
        Console::log(QStringLiteral("VELUMO_CAMERA: unknown setting \"%1\", using the default synthetic camera").arg(setting));
        return std::make_unique<SyntheticCameraSource>();
    }
    MediaBackend::ensureSelected();
    if (!QMediaDevices::videoInputs().isEmpty())
        return std::make_unique<QtCameraSource>();
    return std::make_unique<NoCameraSource>();
}

CameraSource::Factory CameraSource::setFactory(Factory factory)
{
    // Passing an empty factory restores the normal choice in create.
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
    return m_latest;
}

bool CameraSource::addFrameSink(const std::shared_ptr<FrameSink>& sink)
{
    // A source without a camera refuses sinks; adding a sink that is already present succeeds
    // without a second entry.
    if (!sink || !available())
        return false;
    std::lock_guard lock(m_sinkMutex);
    for (const auto& existing : m_sinks)
        if (existing.lock() == sink)
            return true;
    m_sinks.push_back(sink);
    return true;
}

void CameraSource::removeFrameSink(const std::shared_ptr<FrameSink>& sink)
{
    std::lock_guard lock(m_sinkMutex);
    // Also drops every entry whose sink has expired.
    std::erase_if(m_sinks, [&](const std::weak_ptr<FrameSink>& held) {
        const auto alive = held.lock();
        return !alive || alive == sink;
    });
}

void CameraSource::deliverFrame(const QImage& frame, qint64 timestampUs)
{
    if (frame.isNull())
        return;
    {
        std::lock_guard lock(m_frameMutex);
        m_latest = frame;
    }
    ++m_frameCount;

    // Live sinks are copied out under the lock and called after it is released, so a sink may add
    // or remove sinks without deadlock, and the shared pointers keep each sink alive during its
    // call.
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
        // The flag is cleared before the signal, so a frame delivered while the signal is being
        // handled posts a fresh notification.
        QMetaObject::invokeMethod(this, [this] {
            m_notifyPending = false;
            emit frameAvailable();
        }, Qt::QueuedConnection);
    }
}

void CameraSource::paintAspectFill(QPainter& painter, const QRectF& target, const QImage& frame)
{
    if (frame.isNull() || target.isEmpty())
        return;
    const QSizeF source = frame.size();
    // Example: a 1920x1080 frame in a 400x400 target scales by max(0.208, 0.370) = 0.370, so a
    // 1080x1080 source square is shown, starting at x = 420.
    const double scale = std::max(target.width() / source.width(), target.height() / source.height());
    const QSizeF visible(target.width() / scale, target.height() / scale);
    const QRectF sourceRect(QPointF((source.width() - visible.width()) / 2, (source.height() - visible.height()) / 2), visible);
    painter.drawImage(target, frame, sourceRect);
}

NoCameraSource::NoCameraSource(QObject* parent)
    : CameraSource(parent)
{
}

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
    // The empty byte array is the no-image answer; it goes through MainQueue with the caller's
    // context rather than running here.
    MainQueue::async(context, [completion = std::move(completion)] { completion({}); });
}
