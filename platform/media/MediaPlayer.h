#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QMediaPlayer;
class QUrl;
class QVideoSink;
class VideoFrameView;
class QWidget;

namespace MediaBackend {
// Qt Multimedia reads its backend choice once, at its first use; this makes
// that choice FFmpeg (which needs no system media plugins) unless
// QT_MEDIA_BACKEND already names one. Every Qt Multimedia user in platform/
// calls it first; start-up may call it earlier.
void ensureSelected();
} // namespace MediaBackend

// A movie player in the manner of the mobile one the screens were written
// for: rate 0 means paused, setRate() with a positive rate plays, play()
// plays at defaultRate(). Time observers are called each time the media
// time crosses a multiple of their interval, and on every seek, start and
// stop. The end-of-playback handler belongs to this player only.
//
// create() gives the Qt Multimedia player; tests install a factory that
// makes a ManualMediaPlayer.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<MediaPlayer>()>;
    using TimeObserver = std::function<void(double seconds)>;

    static std::unique_ptr<MediaPlayer> create();
    static Factory setFactory(Factory factory);

    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    // A missing file is written to the console; the player then plays nothing.
    void setSource(const QString& filePath);
    QString source() const { return m_source; }
    bool hasMedia() const { return m_hasMedia; }

    // The picture. Created on first use, owned by the caller once reparented
    // (a view without a parent is deleted with the player).
    virtual QWidget* view() = 0;

    void play();
    void pause();
    void playImmediatelyAtRate(double rate);
    void setRate(double rate);
    double rate() const { return m_rate; }
    void setDefaultRate(double rate);
    double defaultRate() const { return m_defaultRate; }
    bool isPlaying() const { return m_rate > 0; }

    void seek(double seconds);
    virtual double currentTime() const = 0;
    // Seconds; 0 while unknown.
    virtual double duration() const = 0;

    // At the end, go back to the start and keep playing at the same rate.
    void setLooping(bool looping) { m_looping = looping; }
    bool isLooping() const { return m_looping; }

    // Returns a token for removeTimeObserver(). The observer runs on the main
    // thread and not at all once `context` is gone.
    int addPeriodicTimeObserver(double intervalSeconds, QObject* context, TimeObserver observer);
    void removeTimeObserver(int token);
    void setPlayedToEndHandler(QObject* context, std::function<void()> handler);

signals:
    void playedToEnd();

protected:
    virtual void loadMedia(const QString& filePath) = 0;
    virtual void startPlayback(double rate) = 0;
    virtual void pausePlayback() = 0;
    virtual void seekPlayback(double seconds) = 0;

    // Implementations report the playback position and the end through these.
    void positionDidChange(double seconds);
    void didReachEnd();
    // The next media time at which some observer is due.
    double nextObserverBoundary(double seconds) const;

private:
    struct Observer {
        double interval = 0;
        QPointer<QObject> context;
        bool hadContext = false;
        TimeObserver callback;
        qint64 lastSlot = -1;
    };
    void notifyObservers(double seconds, bool always);

    QString m_source;
    bool m_hasMedia = false;
    double m_rate = 0;
    double m_defaultRate = 1.0;
    bool m_looping = false;
    int m_nextToken = 1;
    std::map<int, Observer> m_observers;
    QPointer<QObject> m_endContext;
    bool m_endHadContext = false;
    std::function<void()> m_endHandler;
};

// Plays through QMediaPlayer into a VideoFrameView (aspect-fit), silently.
// A movie is opened once per setSource(): going back to the start after the
// end and playing on (a loop) plays the open movie again, at the rate asked.
class QtMediaPlayer final : public MediaPlayer {
    Q_OBJECT
public:
    explicit QtMediaPlayer(QObject* parent = nullptr);
    ~QtMediaPlayer() override;

    QWidget* view() override;
    double currentTime() const override;
    double duration() const override;

protected:
    void loadMedia(const QString& filePath) override;
    void startPlayback(double rate) override;
    void pausePlayback() override;
    void seekPlayback(double seconds) override;

private:
    void load(const QUrl& url);

    // How long the end of a round is left to settle before it is reported.
    static constexpr int kEndSettleMs = 150;

    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QVideoSink> m_sink;
    QPointer<VideoFrameView> m_view;
    bool m_ended = false;
    quint64 m_round = 0;
};

// Test double: media time moves only when the test calls advance().
class ManualMediaPlayer final : public MediaPlayer {
    Q_OBJECT
public:
    explicit ManualMediaPlayer(QObject* parent = nullptr);
    ~ManualMediaPlayer() override;

    // The length every loaded file is given (a missing file has none).
    void setMediaDuration(double seconds) { m_mediaDuration = seconds; }
    // Lets `wallSeconds` of watching pass: the position moves by that times
    // the rate, observers fire at each interval crossed, the end is reached
    // (and looped) as often as it falls within.
    void advance(double wallSeconds);

    QWidget* view() override;
    double currentTime() const override { return m_position; }
    double duration() const override { return hasMedia() ? m_mediaDuration : 0; }

protected:
    void loadMedia(const QString& filePath) override;
    void startPlayback(double rate) override { m_playbackRate = rate; }
    void pausePlayback() override { m_playbackRate = 0; }
    void seekPlayback(double seconds) override { m_position = seconds; }

private:
    double m_mediaDuration = 10.0;
    double m_position = 0;
    double m_playbackRate = 0;
    QPointer<QWidget> m_view;
};
