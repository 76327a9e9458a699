#pragma once

#include <QImage>
#include <QString>

// What FFmpeg's libraries find in a movie file: the container, its first
// video stream (decoded to the end) and how many audio streams it has.
struct MovieProbe {
    bool opened = false;
    QString error;
    QString formatName;
    int streamCount = 0;
    int audioStreams = 0;
    QString codecName;
    int width = 0;
    int height = 0;
    int decodedFrames = 0;
    double durationSeconds = 0;
    QImage lastFrame; // RGB32, converted with the matrix the movie is tagged with
};
MovieProbe probeMovie(const QString& path);
