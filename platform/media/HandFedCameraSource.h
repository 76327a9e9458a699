/*
 * Makes frames only when its owner calls feed(), which hands each frame and timestamp straight to
 * deliverFrame, while every device query gets a fixed answer: available and running, 30 fps, no
 * torch, no stills. yuvFrameOf turns a QImage into planar 4:2:0 data for feeding.
 */
#pragma once

#include "platform/media/CameraSource.h"

#include <QImage>
#include <vector>

// A camera whose frames are handed over by its owner, on the owner's thread:
// tests and benchmarks decide exactly which frame arrives when.
class HandFedCameraSource final : public CameraSource {
    Q_OBJECT
public:
    explicit HandFedCameraSource(Preset preset = Preset::High, QObject* parent = nullptr)
        : CameraSource(parent)
        , m_preset(preset)
    {
    }

    bool available() const override { return true; }
    // Starting and stopping do nothing, and isRunning() stays true, so frames arrive only through
    // feed().
    void startRunning() override {}
    void stopRunning() override {}
    bool isRunning() const override { return true; }
    void setPreset(Preset preset) override { m_preset = preset; }
    Preset preset() const override { return m_preset; }
    int frameRate() const override { return 30; }
    bool hasTorch() const override { return false; }
    [[nodiscard]] bool setTorch(bool, QString*) override { return false; }
    bool isTorchOn() const override { return false; }
    bool canCaptureStill() const override { return false; }
    void captureStillImage(QObject*, StillCompletion) override {}

    void feed(const CameraFrame& frame, qint64 timestampUs = 0) { deliverFrame(frame, timestampUs); }

    // A picture as a real camera hands it over: BT.601 Y'CbCr 4:2:0 planes.
    static CameraFrame yuvFrameOf(const QImage& image)
    {
        const QSize size = image.size();
        // Chroma sides are halved and rounded up: a 5 x 3 image gets 3 x 2 chroma planes, 15 + 2 *
        // 6 = 27 bytes in all.
        const int chromaWidth = (size.width() + 1) / 2;
        const int chromaHeight = (size.height() + 1) / 2;
        std::vector<uchar> bytes(size_t(size.width()) * size.height() + 2 * size_t(chromaWidth) * chromaHeight);
        // Luma, then the two chroma planes, back to back in one buffer with rows packed, as the
        // strides say.
        uchar* const planes[3] = {bytes.data(), bytes.data() + size.width() * size.height(),
                                  bytes.data() + size.width() * size.height() + chromaWidth * chromaHeight};
        const int strides[3] = {size.width(), chromaWidth, chromaWidth};
        CameraFrame(image).writeI420(size, planes, strides);
        return CameraFrame::fromI420(size, planes[0], strides[0], planes[1], strides[1], planes[2], strides[2]);
    }

private:
    Preset m_preset;
};
