#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtEndian>

// Animated pictures made byte by byte, for tests of what their canvas costs:
// small frames on a canvas (a GIF's logical screen, a WebP's canvas) as
// large as the test asks, padded to `atLeastBytes` with what every decoder
// skips (a GIF comment, an unknown WebP chunk), so the picture brings the
// bytes its pixels call for.
namespace AnimationBytes {

inline void appendLittleEndian(QByteArray& bytes, quint32 value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// A GIF of `frames` one-pixel frames, 100 ms each, on a logical screen of
// `screen`.
inline QByteArray gif(QSize screen, int frames, qsizetype atLeastBytes = 0)
{
    QByteArray bytes("GIF89a");
    appendLittleEndian(bytes, quint32(screen.width()), 2);
    appendLittleEndian(bytes, quint32(screen.height()), 2);
    bytes.append("\x80\x00\x00", 3);                                 // a global table of two colours
    bytes.append("\x10\xa0\x30\xf0\xe0\x10", 6);                     // green, and white
    bytes.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loops for ever
    while (bytes.size() < atLeastBytes) {
        bytes.append("\x21\xfe", 2); // a comment
        const qsizetype block = std::min<qsizetype>(255, std::max<qsizetype>(1, atLeastBytes - bytes.size()));
        bytes.append(char(block));
        bytes.append(QByteArray(block, 'c'));
        bytes.append('\0');
    }
    for (int i = 0; i < frames; ++i) {
        bytes.append("\x21\xf9\x04\x04\x0a\x00\x00\x00", 8); // 100 ms, kept as drawn
        bytes.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        bytes.append("\x02\x02\x44\x01\x00", 5); // one pixel of colour 0
    }
    bytes.append(';');
    return bytes;
}

inline QByteArray riffChunk(const char* type, const QByteArray& payload)
{
    QByteArray chunk(type, 4);
    appendLittleEndian(chunk, quint32(payload.size()), 4);
    chunk.append(payload);
    if (payload.size() % 2 == 1)
        chunk.append('\0');
    return chunk;
}

// The bitstream chunk ("VP8 " or "VP8L") of a still WebP Qt writes.
inline QByteArray webpFrameChunk(QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::darkGreen);
    QByteArray still;
    QBuffer buffer(&still);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "WEBP");
    for (qsizetype at = 12; at + 8 <= still.size();) {
        const quint32 length = qFromLittleEndian<quint32>(still.constData() + at + 4);
        const QByteArray type = still.mid(at, 4);
        if (type == "VP8 " || type == "VP8L")
            return still.mid(at, 8 + qsizetype(length) + qsizetype(length % 2));
        at += 8 + qsizetype(length) + qsizetype(length % 2);
    }
    return {};
}

// An animated WebP of `frames` frames of `frameSize`, 100 ms each, at the
// top left of a canvas of `canvas`.
inline QByteArray animatedWebp(QSize canvas, QSize frameSize, int frames, qsizetype atLeastBytes = 0)
{
    QByteArray header;
    header.append('\x02'); // animated
    header.append(QByteArray(3, '\0'));
    appendLittleEndian(header, quint32(canvas.width() - 1), 3);
    appendLittleEndian(header, quint32(canvas.height() - 1), 3);
    QByteArray body = riffChunk("VP8X", header);
    body += riffChunk("ANIM", QByteArray("\xff\xff\xff\xff\x00\x00", 6));
    const QByteArray bitstream = webpFrameChunk(frameSize);
    for (int i = 0; i < frames; ++i) {
        QByteArray frame;
        appendLittleEndian(frame, 0, 3);
        appendLittleEndian(frame, 0, 3);
        appendLittleEndian(frame, quint32(frameSize.width() - 1), 3);
        appendLittleEndian(frame, quint32(frameSize.height() - 1), 3);
        appendLittleEndian(frame, 100, 3);
        frame.append('\0');
        frame += bitstream;
        body += riffChunk("ANMF", frame);
    }
    const qsizetype padding = atLeastBytes - (12 + body.size() + 8);
    if (padding > 0)
        body += riffChunk("XPAD", QByteArray(padding, '\0'));
    QByteArray bytes("RIFF");
    appendLittleEndian(bytes, quint32(4 + body.size()), 4);
    bytes.append("WEBP");
    return bytes + body;
}

} // namespace AnimationBytes
