#pragma once

#include <QCameraDevice>
#include <QCameraFormat>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <memory>
#include <mutex>

#include "platform/media/CameraSource.h"

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// The machine's camera through Qt Multimedia: the back camera when one is
// listed, else the default one. Preview frames come from a video sink,
// stills from an image capture (re-encoded as JPEG).
class QtCameraSource final : public CameraSource {
    Q_OBJECT
public:
    explicit QtCameraSource(QObject* parent = nullptr);
    // Uses this device instead of looking one up.
    explicit QtCameraSource(const QCameraDevice& device, QObject* parent = nullptr);
    ~QtCameraSource() override;

    // The back camera, else the system's default; null when there is none.
    static QCameraDevice preferredDevice();
    // The largest format not above `limit` (then the highest frame rate);
    // an invalid format when the device lists none.
    static QCameraFormat bestFormat(const QList<QCameraFormat>& formats, QSize limit);

    bool available() const override;
    void startRunning() override;
    void stopRunning() override;
    bool isRunning() const override;

    void setPreset(Preset preset) override;
    Preset preset() const override { return m_preset; }
    int frameRate() const override;

    bool hasTorch() const override;
    [[nodiscard]] bool setTorch(bool on, QString* error = nullptr) override;
    bool isTorchOn() const override;

    bool canCaptureStill() const override;
    void captureStillImage(QObject* context, StillCompletion completion) override;

private:
    struct PendingStill {
        QPointer<QObject> context;
        bool hadContext = false;
        StillCompletion completion;
    };

    void applyFormat();
    void onVideoFrame(const QVideoFrame& frame);
    void completeStill(int id, const QImage& image);

    QCameraDevice m_device;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QImageCapture> m_imageCapture;
    Preset m_preset = Preset::High;
    QElapsedTimer m_clock;
    QHash<int, PendingStill> m_pendingStills;
    // Frames may be handled on the backend's thread: teardown waits for the
    // one in hand and turns later ones away.
    std::mutex m_deliveryMutex;
    bool m_delivering = true;
};
