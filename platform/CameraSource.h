#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QPainter;

// Something that wants every camera frame (the movie recorder). Called on the
// thread that produced the frame, so it must only hand the frame on.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void pushFrame(const QImage& frame, qint64 timestampUs) = 0;
};

// The capture session of one screen: the camera device, its preview, the
// still-image output and the torch. Frames reach the preview through a
// "latest frame" mailbox: a slow paint skips frames instead of queueing them.
// Recording is done by a MovieRecorder added as a frame sink.
class CameraSource : public QObject {
    Q_OBJECT
public:
    // High: the preview and photo format; Recording: the largest format up
    // to 3840x2160.
    enum class Preset { High, Recording };

    // The still photo as JPEG data, on the main thread; empty when the
    // camera gave no image.
    using StillCompletion = std::function<void(const QByteArray& jpeg)>;
    using Factory = std::function<std::unique_ptr<CameraSource>()>;

    // VELUMO_CAMERA=synthetic[:WxH[@fps]] gives the test pattern,
    // VELUMO_CAMERA=none no camera; otherwise the real camera when the
    // system lists one, else no camera. An installed factory wins over all.
    static std::unique_ptr<CameraSource> create();
    // Tests: replace what create() makes; returns the previous factory.
    static Factory setFactory(Factory factory);

    explicit CameraSource(QObject* parent = nullptr);
    ~CameraSource() override;

    // False when there is no camera at all ("no camera found").
    virtual bool available() const = 0;
    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;
    virtual bool isRunning() const = 0;

    virtual void setPreset(Preset preset) = 0;
    virtual Preset preset() const = 0;
    // Nominal frames per second of the current format.
    virtual int frameRate() const = 0;

    virtual bool hasTorch() const = 0;
    // Full level when on. False (with the reason) when the device refused.
    virtual bool setTorch(bool on, QString* error = nullptr) = 0;
    virtual bool isTorchOn() const = 0;

    // Whether a still photo can be asked for (a camera with an image output).
    virtual bool canCaptureStill() const = 0;
    // The completion runs on the main thread unless `context` is gone first.
    virtual void captureStillImage(QObject* context, StillCompletion completion) = 0;

    // The newest frame, or a null image before the first one.
    QImage latestFrame() const;
    qint64 frameCount() const { return m_frameCount.load(); }

    // Sinks are held weakly: one that has gone away is simply skipped.
    bool addFrameSink(const std::shared_ptr<FrameSink>& sink);
    void removeFrameSink(const std::shared_ptr<FrameSink>& sink);

    // Paints `frame` so that it fills `target`, cropping what overflows
    // (the preview's aspect-fill).
    static void paintAspectFill(QPainter& painter, const QRectF& target, const QImage& frame);

signals:
    // At most one is pending at a time; read latestFrame() when it arrives.
    void frameAvailable();
    void runningChanged(bool running);

protected:
    // From any thread: puts the frame in the mailbox and hands it to the sinks.
    void deliverFrame(const QImage& frame, qint64 timestampUs);

private:
    mutable std::mutex m_frameMutex;
    QImage m_latest;
    std::atomic<bool> m_notifyPending{false};
    std::atomic<qint64> m_frameCount{0};

    std::mutex m_sinkMutex;
    std::vector<std::weak_ptr<FrameSink>> m_sinks;
};

// Stands in when the machine has no camera: the screens still open, the
// camera area stays empty and capture produces nothing.
class NoCameraSource final : public CameraSource {
    Q_OBJECT
public:
    explicit NoCameraSource(QObject* parent = nullptr);

    bool available() const override { return false; }
    void startRunning() override {}
    void stopRunning() override {}
    bool isRunning() const override { return false; }
    void setPreset(Preset preset) override { m_preset = preset; }
    Preset preset() const override { return m_preset; }
    int frameRate() const override { return 0; }
    bool hasTorch() const override { return false; }
    bool setTorch(bool on, QString* error = nullptr) override;
    bool isTorchOn() const override { return false; }
    bool canCaptureStill() const override { return false; }
    void captureStillImage(QObject* context, StillCompletion completion) override;

private:
    Preset m_preset = Preset::High;
};
