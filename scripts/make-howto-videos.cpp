// Renders the two "learn how to draw" clips: a sheet of paper with a light
// grey guide drawing that a pencil traces, stroke by stroke. Frames are drawn
// with QPainter and piped raw into the ffmpeg command-line encoder.
//
// Usage: make-howto-videos <output folder>
// Built and run by make-howto-videos.sh; needs Qt 6 (Gui) and ffmpeg.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kFps = 30;
constexpr double kLeadIn = 0.5;     // paper and guide alone before the pencil moves
constexpr double kDrawing = 6.3;    // tracing every stroke
constexpr double kHold = 1.2;       // the finished drawing, pencil lifted
constexpr double kLiftShare = 0.22; // of a stroke's time spent moving to its start

const QColor kTable(0xE9, 0xE3, 0xD7);
const QColor kPaper(0xFB, 0xF8, 0xF1);
const QColor kGuide(0xCF, 0xCB, 0xD6);
const QColor kLead(0x2B, 0x2A, 0x33);
const QColor kPencilBody(0x7B, 0x4F, 0xEA);
const QColor kPencilBodyDark(0x5E, 0x37, 0xC9);
const QColor kWood(0xF3, 0xD3, 0xA8);
const QColor kFerrule(0xC9, 0xC3, 0xD9);
const QColor kEraser(0xF1, 0xA7, 0xC2);

struct Clip {
    const char* file;
    int width;
    int height;
};

const Clip kClips[] = {
    {"LearnHowToDoDraw_iPhone.mp4", 540, 960},
    {"LearnHowToDoDraw_iPad.mp4", 768, 1024},
};

// The drawing, in a 100 x 130 box: a flower in a pot. Each path is one
// stroke of the pencil, in the order a person would trace it.
std::vector<QPainterPath> drawingStrokes()
{
    std::vector<QPainterPath> strokes;
    auto add = [&](const QPainterPath& path) { strokes.push_back(path); };

    const QPointF centre(50, 34);
    {
        QPainterPath p;
        p.addEllipse(centre, 7, 7);
        add(p);
    }
    for (int i = 0; i < 5; ++i) {
        QPainterPath petal;
        // A petal as one loop out from the centre and back.
        petal.moveTo(0, -7);
        petal.cubicTo(-12, -13, -10, -29, 0, -30);
        petal.cubicTo(10, -29, 12, -13, 0, -7);
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.rotate(i * 72); // leaves a gap at the bottom for the stem
        add(t.map(petal));
    }
    {
        QPainterPath stem;
        stem.moveTo(50, 41);
        stem.cubicTo(48, 62, 53, 80, 50, 98);
        add(stem);
    }
    {
        QPainterPath leaf;
        leaf.moveTo(50, 88);
        leaf.cubicTo(40, 76, 27, 76, 20, 82);
        leaf.cubicTo(28, 92, 41, 94, 50, 88);
        add(leaf);
    }
    {
        QPainterPath leaf;
        leaf.moveTo(50, 78);
        leaf.cubicTo(60, 67, 73, 67, 80, 72);
        leaf.cubicTo(72, 82, 59, 84, 50, 78);
        add(leaf);
    }
    {
        QPainterPath rim;
        rim.moveTo(26, 98);
        rim.lineTo(74, 98);
        rim.lineTo(74, 106);
        rim.lineTo(26, 106);
        rim.closeSubpath();
        add(rim);
    }
    {
        QPainterPath pot;
        pot.moveTo(30, 106);
        pot.lineTo(35, 128);
        pot.lineTo(65, 128);
        pot.lineTo(70, 106);
        add(pot);
    }
    return strokes;
}

// A stroke as evenly spaced points, so a fraction of it is a prefix.
std::vector<QPointF> sampled(const QPainterPath& path, double spacing)
{
    const double length = path.length();
    const int count = std::max(2, int(std::ceil(length / spacing)) + 1);
    std::vector<QPointF> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.push_back(path.pointAtPercent(path.percentAtLength(length * i / (count - 1))));
    return points;
}

struct Layout {
    QRectF paper;
    QTransform toCanvas; // drawing box -> pixels
    double guideWidth;
    double leadWidth;
    double pencilLength;
};

Layout layoutFor(int width, int height)
{
    Layout l;
    const double margin = width * 0.07;
    const double paperWidth = width - 2 * margin;
    const double paperHeight = std::min(height - 2 * margin, paperWidth * 1.35);
    l.paper = QRectF(margin, (height - paperHeight) / 2, paperWidth, paperHeight);

    const double scale = std::min(paperWidth * 0.78 / 100, paperHeight * 0.8 / 130);
    const QPointF origin(l.paper.center().x() - 50 * scale, l.paper.center().y() - 65 * scale);
    l.toCanvas = QTransform::fromTranslate(origin.x(), origin.y()).scale(scale, scale);
    l.guideWidth = width / 130.0;
    l.leadWidth = width / 170.0;
    l.pencilLength = width * 0.42;
    return l;
}

void paintPaper(QPainter& p, const Layout& l)
{
    p.fillRect(p.window(), kTable);
    // A soft shadow under the sheet: a few widening, fading outlines.
    for (int i = 6; i >= 1; --i) {
        QColor shade(0, 0, 0, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(l.paper.translated(0, i * 1.2).adjusted(-i, -i, i, i), 8 + i, 8 + i);
    }
    p.setBrush(kPaper);
    p.drawRoundedRect(l.paper, 8, 8);
}

void paintPolyline(QPainter& p, const std::vector<QPointF>& points, size_t count, const QColor& color, double width)
{
    if (count < 2)
        return;
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points.data(), int(std::min(count, points.size())));
}

// The pencil lies along a fixed angle with its lead at `tip`; `lift` (0..1)
// raises it off the paper, which shows as a longer, fainter shadow.
void paintPencil(QPainter& p, QPointF tip, double length, double lift)
{
    const double angle = -52; // body up and to the right of the tip
    const double thickness = length * 0.085;
    const double cone = length * 0.16;

    auto body = [&](QPainter& painter) {
        painter.save();
        painter.translate(tip);
        painter.rotate(angle);
        // lead
        QPainterPath lead;
        lead.moveTo(0, 0);
        lead.lineTo(cone * 0.35, -thickness * 0.5 * 0.35);
        lead.lineTo(cone * 0.35, thickness * 0.5 * 0.35);
        lead.closeSubpath();
        // wood cone
        QPainterPath wood;
        wood.moveTo(cone * 0.35, -thickness * 0.5 * 0.35);
        wood.lineTo(cone, -thickness * 0.5);
        wood.lineTo(cone, thickness * 0.5);
        wood.lineTo(cone * 0.35, thickness * 0.5 * 0.35);
        wood.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(kWood);
        painter.drawPath(wood);
        painter.setBrush(kLead);
        painter.drawPath(lead);
        // painted body with a darker lower facet
        const QRectF barrel(cone, -thickness * 0.5, length - cone - thickness * 1.6, thickness);
        painter.setBrush(kPencilBody);
        painter.drawRect(barrel);
        painter.setBrush(kPencilBodyDark);
        painter.drawRect(QRectF(barrel.left(), thickness * 0.12, barrel.width(), thickness * 0.38));
        // ferrule and eraser
        painter.setBrush(kFerrule);
        painter.drawRect(QRectF(barrel.right(), -thickness * 0.5, thickness * 0.6, thickness));
        painter.setBrush(kEraser);
        painter.drawRoundedRect(QRectF(barrel.right() + thickness * 0.6, -thickness * 0.5, thickness, thickness),
                                thickness * 0.3, thickness * 0.3);
        painter.restore();
    };

    // shadow
    p.save();
    p.translate(length * (0.03 + 0.025 * lift), length * (0.05 + 0.03 * lift));
    p.setOpacity(0.16 - 0.06 * lift);
    p.translate(tip);
    p.rotate(-52);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(length * 0.1, -length * 0.045, length * 0.9, length * 0.09), 4, 4);
    p.restore();

    p.save();
    p.translate(-lift * length * 0.02, -lift * length * 0.05);
    body(p);
    p.restore();
}

double smooth(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

bool renderClip(const Clip& clip, const QString& folder)
{
    const Layout layout = layoutFor(clip.width, clip.height);
    std::vector<std::vector<QPointF>> strokes;
    std::vector<double> lengths;
    double total = 0;
    for (const QPainterPath& stroke : drawingStrokes()) {
        const QPainterPath mapped = layout.toCanvas.map(stroke);
        strokes.push_back(sampled(mapped, 1.5));
        lengths.push_back(mapped.length());
        total += mapped.length();
    }

    // Time of each stroke: a short move to its start, then the tracing at an
    // even speed, so long strokes take longer as they do by hand.
    struct Span {
        double moveStart, drawStart, drawEnd;
    };
    std::vector<Span> spans;
    double t = kLeadIn;
    const double moveTime = kDrawing * kLiftShare / strokes.size();
    const double drawBudget = kDrawing * (1 - kLiftShare);
    for (size_t i = 0; i < strokes.size(); ++i) {
        Span s;
        s.moveStart = t;
        s.drawStart = t + moveTime;
        s.drawEnd = s.drawStart + drawBudget * lengths[i] / total;
        spans.push_back(s);
        t = s.drawEnd;
    }

    const QString out = QDir(folder).filePath(QString::fromLatin1(clip.file));
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel",
                            "error",        "-y",
                            "-f",           "rawvideo",
                            "-pix_fmt",     "rgb24",
                            "-s",           QString("%1x%2").arg(clip.width).arg(clip.height),
                            "-r",           QString::number(kFps),
                            "-i",           "-",
                            "-c:v",         "libx264",
                            "-preset",      "veryslow",
                            "-tune",        "animation",
                            "-crf",         "30",
                            "-pix_fmt",     "yuv420p",
                            "-movflags",    "+faststart",
                            "-an",          out});
    if (!ffmpeg.waitForStarted()) {
        QTextStream(stderr) << "ffmpeg could not be started\n";
        return false;
    }

    // Where the pencil lies before and after: below the drawing, clear of it.
    const QPointF rest(layout.paper.right() - clip.width * 0.30, layout.paper.bottom() - layout.paper.height() * 0.06);
    const int frames = int(std::lround((kLeadIn + kDrawing + kHold) * kFps));
    QImage frame(clip.width, clip.height, QImage::Format_RGB888);
    for (int f = 0; f < frames; ++f) {
        const double now = double(f) / kFps;
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        paintPaper(p, layout);

        for (const auto& stroke : strokes)
            paintPolyline(p, stroke, stroke.size(), kGuide, layout.guideWidth);

        // Traced lines and where the lead is.
        QPointF tip = strokes.front().front();
        double lift = 1;
        for (size_t i = 0; i < strokes.size(); ++i) {
            const Span& s = spans[i];
            const auto& points = strokes[i];
            if (now >= s.drawEnd) {
                paintPolyline(p, points, points.size(), kLead, layout.leadWidth);
                tip = points.back();
                lift = 0;
                continue;
            }
            if (now >= s.drawStart) {
                const double done = (now - s.drawStart) / (s.drawEnd - s.drawStart);
                const size_t count = std::max<size_t>(2, size_t(done * (points.size() - 1)) + 1);
                paintPolyline(p, points, count, kLead, layout.leadWidth);
                tip = points[count - 1];
                lift = 0;
            } else if (now >= s.moveStart) {
                const QPointF from = i == 0 ? rest : strokes[i - 1].back();
                const double k = smooth((now - s.moveStart) / (s.drawStart - s.moveStart));
                tip = from + (points.front() - from) * k;
                lift = std::sin(k * M_PI);
            }
            break;
        }
        if (now < kLeadIn) {
            tip = rest;
            lift = 1;
        } else if (now > spans.back().drawEnd) {
            // The pencil lifts and moves aside so the finished drawing shows.
            const double k = smooth((now - spans.back().drawEnd) / (kHold * 0.6));
            tip = strokes.back().back() + (rest - strokes.back().back()) * k;
            lift = std::min(1.0, k * 2);
        }
        paintPencil(p, tip, layout.pencilLength, lift);
        p.end();

        for (int y = 0; y < frame.height(); ++y) {
            const char* line = reinterpret_cast<const char*>(frame.constScanLine(y));
            qint64 left = qint64(clip.width) * 3;
            while (left > 0) {
                const qint64 written = ffmpeg.write(line, left);
                if (written < 0)
                    return false;
                line += written;
                left -= written;
            }
        }
        while (ffmpeg.bytesToWrite() > (1 << 22))
            ffmpeg.waitForBytesWritten(-1);
    }
    ffmpeg.closeWriteChannel();
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        QTextStream(stderr) << "ffmpeg failed for " << out << "\n";
        return false;
    }
    QTextStream(stdout) << out << "\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: make-howto-videos <output folder>\n";
        return 2;
    }
    QDir().mkpath(args[1]);
    for (const Clip& clip : kClips) {
        if (!renderClip(clip, args[1]))
            return 1;
    }
    return 0;
}
