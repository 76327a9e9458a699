/*
 * Wraps one Qt camera device as a CameraSource, with a single capture session joining the camera,
 * a video sink and an image capture. Live frames reach onVideoFrame on whatever thread the sink
 * signals from, and are passed to deliverFrame under m_deliveryMutex with a timestamp in
 * microseconds. Each still is kept in m_pendingStills under its capture id until completeStill
 * answers it on the main queue with JPEG bytes. A null device leaves the camera, sink and capture
 * null, so available() is false and the camera calls do nothing or answer empty. A preset picks
 * the largest format within its size limit, and the camera is restarted if it was running.
 */
#include "platform/media/QtCameraSource.h"

#include <QBuffer>
#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include "platform/base/Console.h"
#include "platform/base/MainQueue.h"
#include "platform/media/MediaPlayer.h"

namespace {
// Preview and photos stay at full HD; a recording asks for up to 4K.
constexpr QSize highPresetLimit(1920, 1080);
// Used when the preset is Recording; every other preset is held to highPresetLimit.
constexpr QSize recordingPresetLimit(3840, 2160);
// Quality used when completeStill re-encodes a captured image, whatever format the backend
// produced.
constexpr int stillJpegQuality = 92;
} // namespace

// With no camera on the machine this passes a null device, giving a source that is not
// available().
QtCameraSource::QtCameraSource(QObject* parent)
    : QtCameraSource(preferredDevice(), parent)
{
}

QtCameraSource::QtCameraSource(const QCameraDevice& device, QObject* parent)
    : CameraSource(parent)
    , m_device(device)
{
    // The members stay null from here on, which every other method checks before touching the
    // camera.
    if (m_device.isNull())
        return;

    MediaBackend::ensureSelected();
    m_session = std::make_unique<QMediaCaptureSession>();
    m_camera = std::make_unique<QCamera>(m_device);
    m_sink = std::make_unique<QVideoSink>();
    m_imageCapture = std::make_unique<QImageCapture>();
    m_imageCapture->setFileFormat(QImageCapture::JPEG);
    m_imageCapture->setQuality(QImageCapture::HighQuality);

    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    m_session->setImageCapture(m_imageCapture.get());

    // Frames may come from the backend's own thread; handling them there
    // keeps a busy main thread from piling them up.
    connect(
        m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) { onVideoFrame(frame); },
        Qt::DirectConnection);
    // This also fires for the stop and start that applyFormat does around a format change.
    connect(m_camera.get(), &QCamera::activeChanged, this, [this](bool active) { emit runningChanged(active); });
    connect(m_camera.get(), &QCamera::errorOccurred, this,
            [](QCamera::Error, const QString& message) { Console::log(message); });
    // Both image signals lead to completeStill, and only the first for an id finds a pending
    // entry.
    connect(m_imageCapture.get(), &QImageCapture::imageCaptured, this,
            [this](int id, const QImage& image) { completeStill(id, image); });
    connect(m_imageCapture.get(), &QImageCapture::imageAvailable, this,
            [this](int id, const QVideoFrame& frame) { completeStill(id, frame.toImage()); });
    connect(m_imageCapture.get(), &QImageCapture::errorOccurred, this,
            [this](int id, QImageCapture::Error, const QString& message) {
                Console::log(message);
                // A failed capture answers with a null image, which completeStill turns into empty
                // bytes.
                completeStill(id, QImage());
            });

    // Applies the format for the preset this object starts with.
    applyFormat();
}

QtCameraSource::~QtCameraSource()
{
    {
        // onVideoFrame holds this mutex while it delivers, so a frame in flight finishes before
        // this returns, and later frames are dropped.
        std::lock_guard lock(m_deliveryMutex);
        m_delivering = false;
    }
    if (m_camera)
        m_camera->stop();
    // The sink must stop calling into this object before it goes.
    if (m_sink)
        disconnect(m_sink.get(), nullptr, this, nullptr);
    // Detaches everything from the session before the unique_ptr members are destroyed.
    if (m_session) {
        m_session->setVideoSink(nullptr);
        m_session->setImageCapture(nullptr);
        m_session->setCamera(nullptr);
    }
}

QCameraDevice QtCameraSource::preferredDevice()
{
    MediaBackend::ensureSelected();
    // The first back-facing camera wins; otherwise the system default, which may be null.
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    for (const QCameraDevice& device : devices)
        if (device.position() == QCameraDevice::BackFace)
            return device;
    return QMediaDevices::defaultVideoInput();
}

// The largest format whose width and height both fit the limit, with ties broken by frame rate.
// For example, with formats 4K/30, 1080p/60, 1080p/30 and 720p/30 and a 1920x1080 limit, 1080p/60
// is chosen.
QCameraFormat QtCameraSource::bestFormat(const QList<QCameraFormat>& formats, QSize limit)
{
    QCameraFormat best;
    QCameraFormat smallest;
    auto area = [](const QCameraFormat& format) {
        return qint64(format.resolution().width()) * format.resolution().height();
    };
    for (const QCameraFormat& format : formats) {
        if (smallest.isNull() || area(format) < area(smallest))
            smallest = format;
        if (format.resolution().width() > limit.width() || format.resolution().height() > limit.height())
            continue;
        if (best.isNull() || area(format) > area(best)
            || (area(format) == area(best) && format.maxFrameRate() > best.maxFrameRate()))
            best = format;
    }
    // A camera whose every format is above the limit still has to record.
    return best.isNull() ? smallest : best;
}

bool QtCameraSource::available() const
{
    return m_camera != nullptr;
}

void QtCameraSource::startRunning()
{
    if (!m_camera)
        return;
    m_clock.start();
    m_camera->start();
}

void QtCameraSource::stopRunning()
{
    if (m_camera)
        m_camera->stop();
}

bool QtCameraSource::isRunning() const
{
    return m_camera && m_camera->isActive();
}

void QtCameraSource::setPreset(Preset preset)
{
    if (preset == m_preset)
        return;
    m_preset = preset;
    applyFormat();
}

void QtCameraSource::applyFormat()
{
    if (!m_camera)
        return;
    const QSize limit = m_preset == Preset::Recording ? recordingPresetLimit : highPresetLimit;
    const QCameraFormat format = bestFormat(m_device.videoFormats(), limit);
    // The format is null only when the device lists no formats; an unchanged format avoids a
    // needless restart.
    if (format.isNull() || format == m_camera->cameraFormat())
        return;
    const bool wasActive = m_camera->isActive();
    if (wasActive)
        m_camera->stop();
    m_camera->setCameraFormat(format);
    if (wasActive)
        m_camera->start();
}

int QtCameraSource::frameRate() const
{
    if (!m_camera)
        return 0;
    const float rate = m_camera->cameraFormat().maxFrameRate();
    // The rate is rounded to the nearest whole number, so 29.97 gives 30; a reported rate below 1
    // is treated as 30.
    return rate >= 1 ? int(rate + 0.5f) : 30;
}

bool QtCameraSource::hasTorch() const
{
    return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn);
}

bool QtCameraSource::setTorch(bool on, QString* error)
{
    if (!hasTorch()) {
        if (error)
            *error = QStringLiteral("Torch not available");
        return false;
    }
    const QCamera::TorchMode wanted = on ? QCamera::TorchOn : QCamera::TorchOff;
    m_camera->setTorchMode(wanted);
    // Reads the mode back, since a backend may leave the torch as it was.
    if (m_camera->torchMode() != wanted) {
        if (error)
            *error = QStringLiteral("The camera did not switch the torch %1").arg(on ? "on" : "off");
        return false;
    }
    return true;
}

bool QtCameraSource::isTorchOn() const
{
    return m_camera && m_camera->torchMode() == QCamera::TorchOn;
}

bool QtCameraSource::canCaptureStill() const
{
    return m_imageCapture != nullptr;
}

void QtCameraSource::captureStillImage(QObject* context, StillCompletion completion)
{
    if (!completion)
        return;
    // Even a refusal answers through the main queue, so the completion never runs inside this
    // call.
    if (!m_imageCapture || !m_imageCapture->isReadyForCapture()) {
        MainQueue::async(context, [completion = std::move(completion)] { completion({}); });
        return;
    }
    const int id = m_imageCapture->capture();
    if (id < 0) {
        MainQueue::async(context, [completion = std::move(completion)] { completion({}); });
        return;
    }
    // hadContext tells apart a context given and since gone from no context at all.
    m_pendingStills.insert(id, PendingStill{context, context != nullptr, std::move(completion)});
}

void QtCameraSource::completeStill(int id, const QImage& image)
{
    // Backends report a capture through one or both image signals; the
    // first usable one answers, a failure answers with nothing.
    auto it = m_pendingStills.find(id);
    if (it == m_pendingStills.end())
        return;
    PendingStill pending = std::move(it.value());
    m_pendingStills.erase(it);
    // The context has gone, so the answer is dropped; the entry was already erased above.
    if (pending.hadContext && !pending.context)
        return;

    QByteArray jpeg;
    // A null image leaves the bytes empty, which is the failure answer.
    if (!image.isNull()) {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", stillJpegQuality);
    }
    MainQueue::async(pending.context, [completion = std::move(pending.completion), jpeg] { completion(jpeg); });
}

void QtCameraSource::onVideoFrame(const QVideoFrame& frame)
{
    // The lock is held through deliverFrame so the destructor cannot finish while a frame is being
    // delivered.
    std::lock_guard lock(m_deliveryMutex);
    if (!m_delivering || !frame.isValid())
        return;
    // YUV stays YUV: the recorder encodes it as it is and the preview
    // scales it before converting, so no 4K frame is turned into RGB whole.
    const CameraFrame cameraFrame = CameraFrame::fromVideoFrame(frame);
    if (cameraFrame.isNull())
        return;
    // Uses the backend's start time in microseconds when it gives one, otherwise the time since
    // startRunning, converted from nanoseconds to microseconds.
    const qint64 timestamp = frame.startTime() >= 0 ? frame.startTime() : m_clock.nsecsElapsed() / 1000;
    deliverFrame(cameraFrame, timestamp);
}
