#include "platform/media/MediaPlayer.h"

#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/base/Console.h"
#include "platform/media/VideoFrameView.h"

namespace MediaBackend {
void ensureSelected()
{
    // The GStreamer backend crashes while building its pipeline on machines
    // without the GStreamer plugin packages; FFmpeg's is built in.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}
} // namespace MediaBackend

namespace {
MediaPlayer::Factory& installedFactory()
{
    static MediaPlayer::Factory factory;
    return factory;
}
} // namespace

std::unique_ptr<MediaPlayer> MediaPlayer::create()
{
    if (installedFactory())
        return installedFactory()();
    return std::make_unique<QtMediaPlayer>();
}

MediaPlayer::Factory MediaPlayer::setFactory(Factory factory)
{
    return std::exchange(installedFactory(), std::move(factory));
}

MediaPlayer::MediaPlayer(QObject* parent)
    : QObject(parent)
{
}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::setSource(const QString& filePath)
{
    if (m_rate > 0) {
        m_rate = 0;
        pausePlayback();
    }
    m_source = filePath;
    m_hasMedia = !filePath.isEmpty() && QFileInfo(filePath).isFile();
    if (!m_hasMedia)
        Console::log(QStringLiteral("No movie file at ") + filePath);
    loadMedia(m_hasMedia ? filePath : QString());
}

void MediaPlayer::play()
{
    setRate(m_defaultRate);
}

void MediaPlayer::pause()
{
    setRate(0);
}

void MediaPlayer::playImmediatelyAtRate(double rate)
{
    setRate(rate);
}

void MediaPlayer::setRate(double rate)
{
    if (rate <= 0) {
        if (m_rate <= 0)
            return;
        m_rate = 0;
        pausePlayback();
    } else {
        m_rate = rate;
        if (m_hasMedia)
            startPlayback(rate);
    }
    notifyObservers(currentTime(), true);
}

void MediaPlayer::setDefaultRate(double rate)
{
    if (rate > 0)
        m_defaultRate = rate;
}

void MediaPlayer::seek(double seconds)
{
    const double target = std::max(seconds, 0.0);
    seekPlayback(target);
    notifyObservers(target, true);
}

int MediaPlayer::addPeriodicTimeObserver(double intervalSeconds, QObject* context, TimeObserver observer)
{
    if (intervalSeconds <= 0 || !observer)
        return 0;
    const int token = m_nextToken++;
    m_observers.emplace(token, Observer{intervalSeconds, context, context != nullptr, std::move(observer)});
    return token;
}

void MediaPlayer::removeTimeObserver(int token)
{
    m_observers.erase(token);
}

void MediaPlayer::setPlayedToEndHandler(QObject* context, std::function<void()> handler)
{
    m_endContext = context;
    m_endHadContext = context != nullptr;
    m_endHandler = std::move(handler);
}

void MediaPlayer::positionDidChange(double seconds)
{
    notifyObservers(seconds, false);
}

void MediaPlayer::didReachEnd()
{
    const double rateAtEnd = m_rate;
    m_rate = 0;
    notifyObservers(currentTime(), true);
    emit playedToEnd();
    if (m_endHandler && (!m_endHadContext || m_endContext)) {
        // A copy: the handler may replace itself.
        const auto handler = m_endHandler;
        handler();
    }
    if (m_looping && !isPlaying() && rateAtEnd > 0) {
        seek(0);
        setRate(rateAtEnd);
    }
}

double MediaPlayer::nextObserverBoundary(double seconds) const
{
    double next = std::numeric_limits<double>::infinity();
    for (const auto& [token, observer] : m_observers)
        next = std::min(next, (std::floor(seconds / observer.interval + 1e-9) + 1) * observer.interval);
    return next;
}

void MediaPlayer::notifyObservers(double seconds, bool always)
{
    if (!std::isfinite(seconds))
        return;
    std::vector<int> tokens;
    tokens.reserve(m_observers.size());
    for (const auto& entry : m_observers)
        tokens.push_back(entry.first);
    for (int token : tokens) {
        auto it = m_observers.find(token);
        if (it == m_observers.end())
            continue;
        Observer& observer = it->second;
        if (observer.hadContext && !observer.context) {
            m_observers.erase(it);
            continue;
        }
        const qint64 slot = qint64(std::floor(seconds / observer.interval + 1e-9));
        if (!always && slot == observer.lastSlot)
            continue;
        observer.lastSlot = slot;
        const TimeObserver callback = observer.callback;
        callback(seconds);
    }
}

// ---------------------------------------------------------------------------

QtMediaPlayer::QtMediaPlayer(QObject* parent)
    : MediaPlayer(parent)
{
    MediaBackend::ensureSelected();
    // Also a child, so that a test can find it and count what it opens.
    m_player = std::make_unique<QMediaPlayer>(this);
    // The back-end has loaded the video library by now; its hardware probe
    // runs when a movie is opened.
    (void)Console::routeVideoLibraryLog();
    m_sink = std::make_unique<QVideoSink>();
    m_player->setVideoSink(m_sink.get());
    connect(m_player.get(), &QMediaPlayer::positionChanged, this,
            [this](qint64 milliseconds) { positionDidChange(double(milliseconds) / 1000.0); });
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // The backend announces the end while its renderer is still winding
        // down: a play made within a few dozen milliseconds is ended again
        // by what is left of the round before, so the next round would end
        // at once. The end is reported once that has settled.
        if (status == QMediaPlayer::EndOfMedia) {
            m_ended = true;
            const quint64 round = ++m_round;
            QTimer::singleShot(kEndSettleMs, this, [this, round] {
                if (round == m_round && m_ended)
                    didReachEnd();
            });
        }
    });
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
            [](QMediaPlayer::Error, const QString& message) { Console::log(message); });
}

QtMediaPlayer::~QtMediaPlayer()
{
    m_player->stop();
    m_player->setVideoSink(nullptr);
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QWidget* QtMediaPlayer::view()
{
    if (!m_view) {
        m_view = new VideoFrameView();
        connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_view.data(), &VideoFrameView::showFrame);
    }
    return m_view;
}

double QtMediaPlayer::currentTime() const
{
    return double(m_player->position()) / 1000.0;
}

double QtMediaPlayer::duration() const
{
    return double(m_player->duration()) / 1000.0;
}

void QtMediaPlayer::loadMedia(const QString& filePath)
{
    m_ended = false;
    ++m_round;
    load(filePath.isEmpty() ? QUrl() : QUrl::fromLocalFile(filePath));
}

void QtMediaPlayer::load(const QUrl& url)
{
    // Every load starts at normal speed inside the backend, yet the player
    // goes on answering the rate asked before and takes that same rate asked
    // again as nothing to do: a movie loaded afresh would play at normal
    // speed for good. Saying "normal speed" first keeps the two in step, so
    // the next rate asked reaches the new load.
    m_player->setPlaybackRate(1.0);
    m_player->setSource(url);
}

void QtMediaPlayer::startPlayback(double rate)
{
    // After the end a play starts the same movie over, still open: opening
    // it again would probe the video hardware again (and some drivers print
    // a line each time).
    m_ended = false;
    m_player->setPlaybackRate(rate);
    m_player->play();
}

void QtMediaPlayer::pausePlayback()
{
    m_player->pause();
}

void QtMediaPlayer::seekPlayback(double seconds)
{
    m_ended = false;
    m_player->setPosition(qint64(std::llround(seconds * 1000.0)));
}

// ---------------------------------------------------------------------------

ManualMediaPlayer::ManualMediaPlayer(QObject* parent)
    : MediaPlayer(parent)
{
}

ManualMediaPlayer::~ManualMediaPlayer()
{
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QWidget* ManualMediaPlayer::view()
{
    if (!m_view)
        m_view = new QWidget();
    return m_view;
}

void ManualMediaPlayer::loadMedia(const QString&)
{
    m_position = 0;
    m_playbackRate = 0;
}

void ManualMediaPlayer::advance(double wallSeconds)
{
    double remaining = wallSeconds;
    // Bounded so a zero-length loop cannot spin for ever.
    for (int steps = 0; remaining > 1e-12 && m_playbackRate > 0 && hasMedia() && steps < 1000000; ++steps) {
        const double length = duration();
        if (length <= 0)
            break;
        const double target = std::min(nextObserverBoundary(m_position), length);
        const double wallNeeded = (target - m_position) / m_playbackRate;
        if (wallNeeded > remaining) {
            m_position += remaining * m_playbackRate;
            remaining = 0;
            positionDidChange(m_position);
            break;
        }
        remaining -= wallNeeded;
        m_position = target;
        if (target >= length) {
            m_playbackRate = 0;
            didReachEnd();
        } else {
            positionDidChange(m_position);
        }
    }
}
