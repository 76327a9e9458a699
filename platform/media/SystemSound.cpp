#include "platform/media/SystemSound.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QHash>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include "platform/media/MediaPlayer.h"

namespace SystemSound {
namespace {
QString clipFor(int soundId)
{
    switch (soundId) {
    case cameraShutter:
        return QStringLiteral("qrc:/sounds/shutter.wav");
    default:
        return {};
    }
}

// One effect per sound, loaded on first use and kept for the process.
QHash<int, QPointer<QSoundEffect>>& effects()
{
    static QHash<int, QPointer<QSoundEffect>> loaded;
    return loaded;
}
} // namespace

bool isKnown(int soundId)
{
    return !clipFor(soundId).isEmpty();
}

void play(int soundId)
{
    const QString clip = clipFor(soundId);
    QCoreApplication* app = QCoreApplication::instance();
    if (clip.isEmpty() || !app)
        return;
    QPointer<QSoundEffect>& effect = effects()[soundId];
    if (!effect) {
        MediaBackend::ensureSelected();
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull())
            return;
        effect = new QSoundEffect(output, app);
        effect->setSource(QUrl(clip));
    }
    // A press while the click still plays starts it again, as a shutter would.
    effect->stop();
    effect->play();
}

} // namespace SystemSound
