/*
 * Draws the live camera area through the shared paintCameraArea and repaints whenever its source
 * reports a new frame.
 */
#include "tracing/tracing_screen/TracingCameraView.h"

#include <QPainter>

#include "platform/media/CameraSource.h"
#include "tracing/tracing_screen/TracingScene.h"

TracingCameraView::TracingCameraView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TracingCameraView::setSource(CameraSource* source)
{
    // The old source's frames stop repainting this view; QPointer becomes null once that source is
    // destroyed.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &CameraSource::frameAvailable, this, qOverload<>(&QWidget::update));
    update();
}

void TracingCameraView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // No last frame is passed, so a source with no frame yet paints black.
    paintCameraArea(painter, QRectF(rect()), m_source);
}
