#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QPainter;
class QVideoFrame;

// One camera frame as the camera gave it: an image, or Y'CbCr 4:2:0 planes
// (I420). Real cameras deliver YUV; keeping it lets the recorder encode it
// as it is and the preview scale it before turning it into RGB, instead of
// converting every 4K frame to an image nobody looks at whole.
// Copies are cheap and share the pixels, which never change.
class CameraFrame {
public:
    // How the planes' Y'CbCr values map to RGB.
    enum class Matrix { Bt601, Bt709 };

    CameraFrame() = default;
    // An image is a frame as it is.
    CameraFrame(const QImage& image);

    // Copies the planes of an I420 picture (chroma planes of half the size,
    // rounded up).
    static CameraFrame fromI420(QSize size, const uchar* y, int yStride, const uchar* u, int uStride, const uchar* v,
                                int vStride, Matrix matrix = Matrix::Bt601, bool fullRange = false);
    // A camera's frame: YUV layouts (NV12, NV21, I420, YV12, YUYV, UYVY)
    // become I420, other ones an image. The camera's buffer is let go before
    // this returns, so holding frames never starves the camera.
    static CameraFrame fromVideoFrame(const QVideoFrame& frame);

    bool isNull() const { return m_image.isNull() && !m_yuv; }
    QSize size() const;
    bool isYuv() const { return m_yuv != nullptr; }
    // The image of an image frame; null for a YUV one (see toImage()).
    const QImage& image() const { return m_image; }

    // YUV frames: plane 0 is Y, 1 is Cb (U), 2 is Cr (V).
    const uchar* plane(int index) const;
    int stride(int index) const;
    Matrix matrix() const;
    bool isFullRange() const;

    // The frame as an RGB32 image (converted for a YUV frame).
    QImage toImage() const;
    // Writes the frame as BT.601 limited-range I420 of `size` into the three
    // planes (scaled when its own size differs): what the movie encoder
    // takes. YUV frames of that kind are copied as they are. False for a
    // null frame or an empty size.
    bool writeI420(QSize size, uchar* const planes[3], const int strides[3]) const;
    // The middle of the frame that fills `size` (aspect-fill), scaled to it
    // bilinearly: what the preview shows. RGB32; null for an empty size.
    QImage scaledToFill(QSize size) const { return scaledToFill(size, QImage()); }
    // The same, written into `reuse` when it has that size and nobody else
    // holds it (saves a large allocation per frame).
    QImage scaledToFill(QSize size, QImage reuse) const;

private:
    struct Yuv;
    QImage m_image;
    std::shared_ptr<const Yuv> m_yuv;
};

// Something that wants every camera frame (the movie recorder). Called on the
// thread that produced the frame, so it must only hand the frame on.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void pushFrame(const CameraFrame& frame, qint64 timestampUs) = 0;
};

// The capture session of one screen: the camera device, its preview, the
// still-image output and the torch. Frames reach the preview through a
// "latest frame" mailbox: a slow paint skips frames instead of queueing them.
// Recording is done by a MovieRecorder added as a frame sink (a CaptureSession
// wires the two).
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
    [[nodiscard]] virtual bool setTorch(bool on, QString* error = nullptr) = 0;
    virtual bool isTorchOn() const = 0;

    // Whether a still photo can be asked for (a camera with an image output).
    virtual bool canCaptureStill() const = 0;
    // The completion runs on the main thread unless `context` is gone first.
    virtual void captureStillImage(QObject* context, StillCompletion completion) = 0;

    // The newest frame, or a null image before the first one. A YUV frame
    // is converted (once) when asked.
    QImage latestFrame() const;
    CameraFrame latestCameraFrame() const;
    qint64 frameCount() const { return m_frameCount.load(); }

    // The preview's size in device pixels. Each new frame is also cropped to
    // fill it and scaled to it where it arrives (the camera's thread), so a
    // paint only copies pixels; the newest frame is scaled at once. An empty
    // size turns this off. One size per camera: the last one asked wins.
    void setPreviewSize(QSize pixels);
    QSize previewSize() const;
    // The newest frame at previewSize(); null before one was made at that
    // size.
    QImage latestPreviewFrame() const;

    // Sinks are held weakly: one that has gone away is simply skipped.
    // False for no sink or a source without a camera.
    [[nodiscard]] bool addFrameSink(const std::shared_ptr<FrameSink>& sink);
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
    void deliverFrame(const CameraFrame& frame, qint64 timestampUs);

private:
    mutable std::mutex m_frameMutex;
    CameraFrame m_latest;
    mutable QImage m_latestImage;
    qint64 m_latestSequence = 0;
    QSize m_previewSize;
    QImage m_latestPreview;
    qint64 m_previewSequence = 0;
    // The preview image before the newest, reused when the painter has let
    // go of it.
    QImage m_sparePreview;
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
    [[nodiscard]] bool setTorch(bool on, QString* error = nullptr) override;
    bool isTorchOn() const override { return false; }
    bool canCaptureStill() const override { return false; }
    void captureStillImage(QObject* context, StillCompletion completion) override;

private:
    Preset m_preset = Preset::High;
};
