#pragma once

#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QSize>

#include "platform/media/CameraSource.h"

class RepeatingTimer;

// A camera without hardware: a test pattern (colour bars, a box sliding to
// and fro across a grey band, a frame counter) at a fixed size and rate.
// Frames are produced on the main queue, so a manual clock drives it in
// tests; produceFrame() makes one at once. Frame i is stamped i / fps.
//
// Like a real camera it keeps time: when the main queue falls behind, the
// frames it had no time for are skipped, so the frame shown (and recorded)
// is always the one of the moment and a recording lasts as long as it ran.
class SyntheticCameraSource final : public CameraSource {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1920, 1080};
    static constexpr int defaultFrameRate = 30;

    explicit SyntheticCameraSource(QSize size = defaultSize, int frameRate = defaultFrameRate,
                                   QObject* parent = nullptr);
    ~SyntheticCameraSource() override;

    bool available() const override { return true; }
    // Delivers the first frame at once, then one every 1 / fps.
    void startRunning() override;
    void stopRunning() override;
    bool isRunning() const override { return m_running; }

    void setPreset(Preset preset) override { m_preset = preset; }
    Preset preset() const override { return m_preset; }
    int frameRate() const override { return m_frameRate; }

    bool hasTorch() const override { return m_hasTorch; }
    [[nodiscard]] bool setTorch(bool on, QString* error = nullptr) override;
    bool isTorchOn() const override { return m_torchOn; }
    void setHasTorch(bool hasTorch);

    bool canCaptureStill() const override { return true; }
    // The current frame as JPEG; nothing (an empty answer) while stopped.
    void captureStillImage(QObject* context, StillCompletion completion) override;

    QSize frameSize() const { return m_size; }
    // The index the next frame will carry.
    qint64 nextFrameIndex() const { return m_nextIndex; }
    // Renders and delivers the next frame now.
    void produceFrame();
    // Frames skipped because the main queue was late, since construction.
    qint64 skippedFrameCount() const { return m_skipped; }

    // The pattern itself, so tests can tell what a given frame shows.
    static QImage renderPattern(QSize size, qint64 frameIndex, int frameRate);
    static QRect movingBoxRect(QSize size, qint64 frameIndex, int frameRate);
    static QRect greyBandRect(QSize size);
    static QColor movingBoxColor();
    static QColor greyBandColor();

private:
    // The timer's step: the frame due by now, skipping any missed.
    void produceDueFrame();

    QSize m_size;
    int m_frameRate;
    Preset m_preset = Preset::High;
    bool m_running = false;
    bool m_hasTorch = true;
    bool m_torchOn = false;
    qint64 m_nextIndex = 0;
    qint64 m_skipped = 0;
    // Where the clock stood when the camera started, and the frame it showed.
    QDateTime m_startTime;
    qint64 m_startIndex = 0;
    RepeatingTimer* m_timer = nullptr;
    QImage m_background;
};
