/*
 * Checks that the bundled shutter clip is a RIFF/WAVE file lasting about 40 ms, as read from its
 * canonical 44-byte header. It also checks that playing it twice in a row, or asking for an
 * unknown sound, returns without failing.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include "platform/media/SystemSound.h"

#include <QCoreApplication>

namespace {

TEST(SystemSound, ShutterClickIsABundledShortWave)
{
    QFile clip(":/sounds/shutter.wav");
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray wav = clip.readAll();
    ASSERT_GE(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 4), "WAVE");
    const auto channels = qFromLittleEndian<quint16>(wav.constData() + 22);
    const auto rate = qFromLittleEndian<quint32>(wav.constData() + 24);
    const auto bits = qFromLittleEndian<quint16>(wav.constData() + 34);
    const auto dataBytes = qFromLittleEndian<quint32>(wav.constData() + 40);
    // Duration is data bytes over bytes per second; for example 44100 Hz mono 16-bit gives 88200
    // bytes per second, so 3528 data bytes make 0.040 s.
    const double seconds = double(dataBytes) / (rate * channels * (bits / 8));
    EXPECT_NEAR(seconds, 0.040, 0.005);
}

TEST(SystemSound, PlayingReturnsWithOrWithoutAnAudioDevice)
{
    EXPECT_TRUE(SystemSound::isKnown(SystemSound::cameraShutter));
    SystemSound::play(SystemSound::cameraShutter);
    SystemSound::play(SystemSound::cameraShutter); // a second press while the first may still play
    SystemSound::play(4095);                       // no clip: ignored
    QCoreApplication::processEvents();
}

} // namespace
