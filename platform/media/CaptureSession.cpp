#include "platform/media/CaptureSession.h"

#include <utility>

CaptureSession::CaptureSession(QObject* parent)
    : QObject(parent)
    , m_recorder(std::make_unique<MovieRecorder>())
{
    // Stopped, finished now or failed: from then on no frame is meant for
    // this recording.
    connect(m_recorder.get(), &MovieRecorder::stateChanged, this, [this](MovieRecorder::State state) {
        if (state != MovieRecorder::State::Recording)
            unplug();
    });
}

CaptureSession::~CaptureSession()
{
    disconnect(m_recorder.get(), nullptr, this, nullptr);
    unplug();
}

void CaptureSession::setCamera(CameraSource* camera)
{
    if (camera == m_camera)
        return;
    unplug();
    m_camera = camera;
}

bool CaptureSession::startRecording(const QString& path)
{
    if (!m_camera)
        return false;
    m_recorder->setFrameRate(m_camera->frameRate());
    if (!m_recorder->startRecording(path))
        return false;
    if (!m_camera->addFrameSink(m_recorder->frameSink())) {
        // No frame would ever reach the file: it ends as a failed recording
        // and says so, like any other.
        m_recorder->stopRecording();
        return false;
    }
    m_pluggedInto = m_camera;
    return true;
}

void CaptureSession::stopRecording()
{
    m_recorder->stopRecording();
}

bool CaptureSession::finishNow(QString* error)
{
    return m_recorder->finishNow(error);
}

void CaptureSession::unplug()
{
    if (const QPointer<CameraSource> camera = std::exchange(m_pluggedInto, nullptr))
        camera->removeFrameSink(m_recorder->frameSink());
}
