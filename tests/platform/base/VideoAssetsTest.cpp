/*
 * Checks that each bundled how-to video is a small H.264 clip with the expected frame size,
 * duration and frame rate. The test reads the Qt resource's size, asks Assets::videoFile for an
 * on-disk copy and probes that copy with libavformat through readStream, which fills a
 * StreamFacts. A second parameterised test cuts the copy to half its size and expects the next
 * videoFile call to restore it at the same path. A last test expects empty paths for an unknown
 * name and for a name with a parent-directory step, and a console message for the unknown one.
 */
#include <gtest/gtest.h>

#include "platform/base/Assets.h"
#include "support/CaseName.h"
#include "support/ConsoleCapture.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The name is both the resource's base name and the key passed to Assets::videoFile; width and
// height are what the stream's codec parameters must report.
struct VideoCase {
    const char* name;
    int width;
    int height;
};

// Phone videos are portrait, tablet ones nearly square; both play letterboxed.
const VideoCase kVideos[] = {
    {"LearnHowToDoDraw_iPhone", 540, 960},
    {"LearnHowToDoDraw_iPad", 768, 1024},
};

void PrintTo(const VideoCase& c, std::ostream* os)
{
    *os << c.name;
}

// The defaults describe a file that could not be probed: opened turns true only once a video
// stream is found, and pixelFormat stays empty when FFmpeg has no name for the format.
struct StreamFacts {
    bool opened = false;
    int width = 0;
    int height = 0;
    double seconds = 0;
    double fps = 0;
    QString codec;
    QString pixelFormat;
};

StreamFacts readStream(const QString& path)
{
    StreamFacts facts;
    AVFormatContext* context = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (avformat_open_input(&context, file.constData(), nullptr, nullptr) < 0)
        return facts;
    // Stream info is probed before codecpar is read, because container headers alone may leave the
    // frame size, frame rate or duration unset.
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream* stream = context->streams[index];
            facts.opened = true;
            facts.width = stream->codecpar->width;
            facts.height = stream->codecpar->height;
            // duration is counted in AV_TIME_BASE units (microseconds), so 8000000 becomes 8.0
            // seconds.
            facts.seconds = context->duration / double(AV_TIME_BASE);
            facts.fps = av_q2d(stream->avg_frame_rate);
            facts.codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
            if (const char* format = av_get_pix_fmt_name(AVPixelFormat(stream->codecpar->format)))
                facts.pixelFormat = QString::fromLatin1(format);
        }
    }
    avformat_close_input(&context);
    return facts;
}

class VideoAssets : public ::testing::TestWithParam<VideoCase> {};

} // namespace

TEST_P(VideoAssets, BundledVideoIsASmallPlayableClip)
{
    const VideoCase& c = GetParam();
    const QString resource = QStringLiteral(":/videos/%1.mp4").arg(c.name);
    ASSERT_TRUE(QFile::exists(resource));
    const qint64 size = QFileInfo(resource).size();
    EXPECT_GT(size, 10 * 1024);
    EXPECT_LT(size, 1024 * 1024);

    const QString path = Assets::videoFile(c.name, "mp4");
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), size);

    const StreamFacts facts = readStream(path);
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.width, c.width);
    EXPECT_EQ(facts.height, c.height);
    EXPECT_EQ(facts.codec, "h264");
    EXPECT_EQ(facts.pixelFormat, "yuv420p");
    EXPECT_GE(facts.seconds, 6.0);
    EXPECT_LE(facts.seconds, 10.0);
    EXPECT_GE(facts.fps, 24.0);
    EXPECT_LE(facts.fps, 30.0);
}

TEST_P(VideoAssets, CopyIsMadeOnceAndRepairedWhenDamaged)
{
    const VideoCase& c = GetParam();
    const QString path = Assets::videoFile(c.name, "mp4");
    ASSERT_FALSE(path.isEmpty());
    const qint64 size = QFileInfo(path).size();

    EXPECT_EQ(Assets::videoFile(c.name, "mp4"), path);

    // A copy cut short (a crash mid-copy, a full disk) is replaced, not played.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(size / 2));
    }
    EXPECT_EQ(Assets::videoFile(c.name, "mp4"), path);
    EXPECT_EQ(QFileInfo(path).size(), size);
}

INSTANTIATE_TEST_SUITE_P(HowToVideos, VideoAssets, ::testing::ValuesIn(kVideos), CaseName());

TEST(VideoAssetsSet, UnknownVideoIsEmptyAndReported)
{
    ConsoleCapture console;
    EXPECT_TRUE(Assets::videoFile("LearnHowToDoDraw_Watch", "mp4").isEmpty());
    EXPECT_TRUE(Assets::videoFile("../fonts/Inter-Regular", "otf").isEmpty());
    EXPECT_TRUE(console.contains("Video \"LearnHowToDoDraw_Watch.mp4\" not found"));
}
