#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "platform/media/CameraSource.h"
#include "platform/media/MovieRecorder.h"

// Records one camera with one movie recorder. The recorder's frame sink is
// plugged into the camera when a recording starts, and unplugged in one
// place as soon as the recorder leaves Recording (stopped, finished now,
// failed), when the camera is replaced, or when the session ends.
//
// Main thread only; frames still travel from the camera's thread straight
// into the recorder's queue. The session owns its recorder for its whole
// life and holds the camera weakly: whoever owns the camera may replace or
// delete it (telling the session with setCamera() first is cleaner).
// A failure leaves the recorder unplugged, Idle or on its way there with
// failed() to come, and no movie file behind.
class CaptureSession : public QObject {
    Q_OBJECT
public:
    explicit CaptureSession(QObject* parent = nullptr);
    // Unplugs; a recording still under way is finished without a report.
    ~CaptureSession() override;

    // Where the next recording takes its frames from (null: nowhere). The
    // previous camera is unplugged: a recording under way gets no frames
    // from either afterwards, so replace cameras between recordings.
    void setCamera(CameraSource* camera);
    CameraSource* camera() const { return m_camera; }

    // Lives as long as the session: its reports and state are heard there.
    MovieRecorder* recorder() const { return m_recorder.get(); }
    MovieRecorder::State state() const { return m_recorder->state(); }

    // Starts the recorder on `path` at the camera's frame rate and plugs it
    // into the camera. False without a camera or when the recorder refuses
    // (a recording under way, no path): nothing started then. False as well
    // when the camera takes no sink (it has no device): the recording just
    // started is stopped at once and, without a frame, ends with failed().
    [[nodiscard]] bool startRecording(const QString& path);
    // The rest of the queue is written; finished() or failed() follows.
    void stopRecording();
    // Waits here until the file is finished (see MovieRecorder::finishNow).
    [[nodiscard]] bool finishNow(QString* error = nullptr);

private:
    void unplug();

    std::unique_ptr<MovieRecorder> m_recorder;
    QPointer<CameraSource> m_camera;
    // The camera the sink is in now, if any.
    QPointer<CameraSource> m_pluggedInto;
};
