/*
 * Renders a synthetic test pattern and delivers it as camera frames. The bars and grey band are
 * drawn once into a cached background; each frame copies it and paints the sliding box and the
 * counter for its index on top. While running, the repeating timer calls produceDueFrame(), which
 * works out from the wall clock which index is due, jumps over any missed ones, and then produces
 * it. Each frame's timestamp in microseconds comes from its index alone.
 */
#include "platform/media/SyntheticCameraSource.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/base/MainQueue.h"

namespace {
// One full sweep of the box from left to right and back takes this long.
constexpr double sweepSeconds = 4.0;
constexpr int stillJpegQuality = 92;

// The classic bars, so colour mistakes in a recording show at a glance.
const QColor barColors[] = {
    QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
    QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191),
};

// Bars run from the top to the band's top; the area below the band stays black for the counter.
// Edges come from integer division, so at 1920 wide the seven bars start at 0, 274, 548 and so on,
// and the last one ends exactly at the right edge.
QImage renderBackground(QSize size)
{
    QImage background(size, QImage::Format_RGB32);
    background.fill(Qt::black);
    QPainter painter(&background);
    const QRect band = SyntheticCameraSource::greyBandRect(size);
    const int barCount = int(std::size(barColors));
    for (int i = 0; i < barCount; ++i) {
        const int left = size.width() * i / barCount;
        const int right = size.width() * (i + 1) / barCount;
        painter.fillRect(QRect(left, 0, right - left, band.top()), barColors[i]);
    }
    painter.fillRect(band, SyntheticCameraSource::greyBandColor());
    return background;
}

void paintMovingParts(QImage& frame, qint64 frameIndex, int frameRate)
{
    const QSize size = frame.size();
    QPainter painter(&frame);
    painter.fillRect(SyntheticCameraSource::movingBoxRect(size, frameIndex, frameRate),
                     SyntheticCameraSource::movingBoxColor());

    const QRect band = SyntheticCameraSource::greyBandRect(size);
    // Everything below the band. At 1920x1080 the band ends at row 949, so the counter gets rows
    // 950 to 1079, 130 pixels high, with a 78-pixel font indented 43 pixels.
    const QRect counterArea(0, band.bottom() + 1, size.width(), size.height() - band.bottom() - 1);
    // Frame 4567 at 30 fps gives 15223 centiseconds, printed as "004567   02:32.23".
    const qint64 centiseconds = frameIndex * 100 / std::max(frameRate, 1);
    const QString counter = QStringLiteral("%1   %2:%3.%4")
                                .arg(frameIndex, 6, 10, QLatin1Char('0'))
                                .arg(centiseconds / 6000, 2, 10, QLatin1Char('0'))
                                .arg((centiseconds / 100) % 60, 2, 10, QLatin1Char('0'))
                                .arg(centiseconds % 100, 2, 10, QLatin1Char('0'));
    QFont font = painter.font();
    font.setPixelSize(std::max(8, counterArea.height() * 6 / 10));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(counterArea.adjusted(counterArea.height() / 3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     counter);
}
} // namespace

// Sizes below 16x16 are raised and rates below 1 become 1, so later divisions by m_frameRate are
// never by zero.
SyntheticCameraSource::SyntheticCameraSource(QSize size, int frameRate, QObject* parent)
    : CameraSource(parent)
    , m_size(size.expandedTo(QSize(16, 16)))
    , m_frameRate(std::max(frameRate, 1))
    , m_timer(new RepeatingTimer(this))
{
}

SyntheticCameraSource::~SyntheticCameraSource() = default;

void SyntheticCameraSource::startRunning()
{
    if (m_running)
        return;
    m_running = true;
    emit runningChanged(true);
    // The clock restarts, but indices carry on from where the last run stopped, so frame numbers
    // and timestamps never go back.
    m_startTime = MainQueue::now();
    m_startIndex = m_nextIndex;
    produceFrame();
    m_timer->start(1.0 / m_frameRate, [this] { produceDueFrame(); });
}

void SyntheticCameraSource::stopRunning()
{
    if (!m_running)
        return;
    // The timer stops before the flag drops, so no frame arrives after runningChanged(false).
    m_timer->stop();
    m_running = false;
    emit runningChanged(false);
}

bool SyntheticCameraSource::setTorch(bool on, QString* error)
{
    if (!m_hasTorch) {
        if (error)
            *error = QStringLiteral("Torch not available");
        return false;
    }
    m_torchOn = on;
    return true;
}

void SyntheticCameraSource::setHasTorch(bool hasTorch)
{
    m_hasTorch = hasTorch;
    // Losing the torch also switches it off, so isTorchOn() never reports a torch that is absent.
    if (!hasTorch)
        m_torchOn = false;
}

void SyntheticCameraSource::captureStillImage(QObject* context, StillCompletion completion)
{
    // With no completion there is nothing to answer, so no JPEG is made.
    if (!completion)
        return;
    QByteArray jpeg;
    const QImage frame = latestFrame();
    if (m_running && !frame.isNull()) {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        frame.save(&buffer, "JPEG", stillJpegQuality);
    }
    // The completion is handed to MainQueue::async rather than called here; it gets an empty array
    // when stopped or when no frame has been delivered yet.
    MainQueue::async(context, [completion = std::move(completion), jpeg] { completion(jpeg); });
}

void SyntheticCameraSource::produceDueFrame()
{
    const qint64 elapsedMs = m_startTime.msecsTo(MainQueue::now());
    // Started at index 0, 250 ms later at 30 fps frame 7 is due; if the next index was 5, two
    // frames count as skipped and frame 7 is produced.
    const qint64 due = m_startIndex + elapsedMs * m_frameRate / 1000;
    if (due > m_nextIndex) {
        m_skipped += due - m_nextIndex;
        m_nextIndex = due;
    }
    produceFrame();
}

void SyntheticCameraSource::produceFrame()
{
    // The background starts null, so the first call renders it; it is copied so the cached one is
    // never painted over.
    if (m_background.size() != m_size)
        m_background = renderBackground(m_size);
    QImage frame = m_background.copy();
    const qint64 index = m_nextIndex++;
    paintMovingParts(frame, index, m_frameRate);
    // Frame 45 at 30 fps is stamped 1,500,000 µs.
    deliverFrame(frame, index * 1000000 / m_frameRate);
}

QImage SyntheticCameraSource::renderPattern(QSize size, qint64 frameIndex, int frameRate)
{
    QImage frame = renderBackground(size);
    paintMovingParts(frame, frameIndex, std::max(frameRate, 1));
    return frame;
}

QRect SyntheticCameraSource::greyBandRect(QSize size)
{
    // At 1080 high the band spans rows 594 to 949 (356 rows).
    const int top = size.height() * 55 / 100;
    const int bottom = size.height() * 88 / 100;
    return QRect(0, top, size.width(), bottom - top);
}

QRect SyntheticCameraSource::movingBoxRect(QSize size, qint64 frameIndex, int frameRate)
{
    const QRect band = greyBandRect(size);
    const int side = std::max(4, band.height() * 8 / 10);
    const int travel = std::max(0, size.width() - side);
    // A triangle wave: left to right in half a sweep, then back.
    const double phase = std::fmod(double(frameIndex) / std::max(frameRate, 1) / sweepSeconds, 1.0);
    const double along = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
    const int left = int(std::lround(along * travel));
    // At 1920x1080 the box is 284 pixels square with 1636 of travel; frame 30 at 30 fps is a
    // quarter sweep in, so its left edge is 818 and its top 630.
    return QRect(left, band.top() + (band.height() - side) / 2, side, side);
}

QColor SyntheticCameraSource::movingBoxColor()
{
    return QColor(250, 140, 20);
}

QColor SyntheticCameraSource::greyBandColor()
{
    return QColor(96, 96, 96);
}
