#pragma once

#include "platform/CameraSource.h"

// A camera whose frames are handed over by its owner, on the owner's thread:
// tests and benchmarks decide exactly which frame arrives when.
class HandFedCameraSource final : public CameraSource {
    Q_OBJECT
public:
    explicit HandFedCameraSource(Preset preset = Preset::High, QObject* parent = nullptr)
        : CameraSource(parent), m_preset(preset) {}

    bool available() const override { return true; }
    void startRunning() override {}
    void stopRunning() override {}
    bool isRunning() const override { return true; }
    void setPreset(Preset preset) override { m_preset = preset; }
    Preset preset() const override { return m_preset; }
    int frameRate() const override { return 30; }
    bool hasTorch() const override { return false; }
    bool setTorch(bool, QString*) override { return false; }
    bool isTorchOn() const override { return false; }
    bool canCaptureStill() const override { return false; }
    void captureStillImage(QObject*, StillCompletion) override {}

    void feed(const CameraFrame& frame, qint64 timestampUs = 0) { deliverFrame(frame, timestampUs); }

private:
    Preset m_preset;
};
