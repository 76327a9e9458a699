// A desktop scaled to 150 % or 200 % shows every screen as at 100 %, only
// sharper. The app's own screenshot tour runs as a child once per scale, on
// a real screen of that device pixel ratio (the scale has to be in place
// before the application object exists), and each screen is compared with
// its 100 % picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The tour waits for its screens in real time: a minute or so per run on a
// quiet machine, more on a busy one. The runs go side by side.
constexpr int kTourTimeoutMs = 330000;

// Pictures are compared at half the window's size in points, where the edges
// of glyphs and line drawings (finer at 200 %, as they should be) average
// out. Correct screens differ by 0.003 to 0.041 there, the most on the screens
// full of line drawings; a screen laid out or drawn in device pixels differs
// by 0.13 and more.
constexpr double kLargestDifference = 0.06;

struct Scale {
    const char* factor;
    double ratio;
};
const Scale kScales[] = {{"1.5", 1.5}, {"2", 2.0}};

// Every screen of the tour but the tracing screen, whose live (synthetic)
// camera image moves between two runs.
const char* const kScreens[] = {
    "onboarding-1", "onboarding-2", "onboarding-3", "tab-drawing", "tab-ai-drawing", "tab-settings",  "category",
    "preview",      "ai-prompt",    "history",      "rate",        "rate-new",       "confirm-sheet",
};
const char* const kDevices[] = {"phone", "tablet"};

struct TourRun {
    QString factor;
    QTemporaryDir output;
    QTemporaryDir home;
    QProcess process;
};

void start(TourRun& run)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("VELUMO_")) || name.startsWith(QLatin1String("QT_SCALE_FACTOR"))
            || name == QLatin1String("QT_SCREEN_SCALE_FACTORS") || name == QLatin1String("QT_ENABLE_HIGHDPI_SCALING"))
            environment.remove(name);
    environment.insert("VELUMO_HOME", run.home.path());
    environment.insert("VELUMO_CAMERA", "synthetic");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_SCALE_FACTOR", run.factor);
    run.process.setProcessEnvironment(environment);
    // To a file: a child waited on later must never block on a full pipe.
    run.process.setProcessChannelMode(QProcess::MergedChannels);
    run.process.setStandardOutputFile(run.home.filePath(QStringLiteral("console.txt")));
    run.process.start(QStringLiteral(VELUMO_APP), {QStringLiteral("--screenshot-tour"), run.output.path()});
}

QString console(const TourRun& run)
{
    QFile file(run.home.filePath(QStringLiteral("console.txt")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// The tour numbers its pictures in walking order; screens are found by name.
QImage shot(const TourRun& run, const QString& device, const QString& screen)
{
    const QStringList matches = QDir(run.output.path())
                                    .entryList({QStringLiteral("%1-*-%2.png").arg(device, screen)}, QDir::Files);
    return matches.size() == 1 ? QImage(QDir(run.output.path()).filePath(matches.first())) : QImage();
}

// Root mean square of the colour channels' differences, 0 (same) to 1.
double rootMeanSquareDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            const double r = qRed(p[column]) - qRed(q[column]);
            const double g = qGreen(p[column]) - qGreen(q[column]);
            const double b = qBlue(p[column]) - qBlue(q[column]);
            sum += r * r + g * g + b * b;
        }
    }
    return std::sqrt(sum / (3.0 * x.width() * x.height())) / 255.0;
}

TEST(ScaledDesktop, EveryScreenOfTheTourLooksAsAtOneHundredPercent)
{
    std::vector<std::unique_ptr<TourRun>> runs;
    for (const char* factor : {"1", kScales[0].factor, kScales[1].factor}) {
        runs.push_back(std::make_unique<TourRun>());
        runs.back()->factor = QString::fromLatin1(factor);
        start(*runs.back());
    }
    for (const auto& run : runs) {
        ASSERT_TRUE(run->process.waitForFinished(kTourTimeoutMs)) << "the tour at " << run->factor.toStdString();
        ASSERT_EQ(run->process.exitCode(), 0) << "the tour at " << run->factor.toStdString() << ":\n"
                                              << console(*run).toStdString();
    }

    const TourRun& reference = *runs.front();
    for (size_t s = 0; s < std::size(kScales); ++s) {
        const TourRun& scaled = *runs[s + 1];
        for (const char* device : kDevices) {
            for (const char* screen : kScreens) {
                SCOPED_TRACE(std::string(device) + " " + screen + " at " + kScales[s].factor);
                const QImage one = shot(reference, QString::fromLatin1(device), QString::fromLatin1(screen));
                const QImage many = shot(scaled, QString::fromLatin1(device), QString::fromLatin1(screen));
                ASSERT_FALSE(one.isNull());
                ASSERT_FALSE(many.isNull());
                // The same window in points, at the scale's pixels.
                ASSERT_EQ(many.size(), (QSizeF(one.size()) * kScales[s].ratio).toSize());
                const QSize compared = one.size() / 2;
                const double difference = rootMeanSquareDifference(
                    one.scaled(compared, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                    many.scaled(compared, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                RecordProperty(std::string(device) + "-" + screen + "@" + kScales[s].factor,
                               std::to_string(difference));
                EXPECT_LT(difference, kLargestDifference);
            }
        }
    }
}

} // namespace
