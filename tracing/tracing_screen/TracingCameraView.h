#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/media/CameraSource.h"

// The live camera image as a plain widget (camera screen, simple overlay
// screen): the newest frame filling the view, or the "no camera" notice.
class TracingCameraView : public QWidget {
    Q_OBJECT
public:
    explicit TracingCameraView(QWidget* parent = nullptr);

    void setSource(CameraSource* source);
    CameraSource* source() const { return m_source; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<CameraSource> m_source;
};
