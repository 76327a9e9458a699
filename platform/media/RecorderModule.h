#pragma once

#include <QString>
#include <memory>

#include "platform/base/AppModule.h"
#include "platform/media/VideoWriter.h"

// The movie writer and FFmpeg behind it live in a module of their own
// ("libvelumo_recorder.so" beside the executable, see AppModule.h): linked
// into the app, FFmpeg would load some 150 libraries before main() on every
// start, for a feature used only once a recording begins. The module is
// loaded on first use and stays loaded; preloadRecorder() lets the tracing
// screen pay for it on a worker thread before the user taps record.
//
// A module that cannot be loaded is an ordinary recording failure: the
// writer handed out then fails to open, saying why.
class RecorderModule {
public:
    // The module file `fileName` in the module folder.
    explicit RecorderModule(QString fileName = appFileName());

    // The app's module, and the name of its file.
    static RecorderModule& shared();
    static QString appFileName();

    // Loads the module if not yet done (any thread; one load at a time).
    [[nodiscard]] bool load(QString* error = nullptr);
    // Never null: a writer from the module, or one that fails with the
    // reason the module could not be loaded.
    std::unique_ptr<FrameWriter> makeWriter(const VideoWriter::Options& options);

    // The name of the factory the module exports.
    static constexpr const char* kFactorySymbol = "velumoCreateVideoWriter";

    // What the user is told when recording cannot start for want of the module.
    static inline const QString kUnavailableMessage = QStringLiteral(
        "Recording is not available in this copy of the app: its recorder is missing or belongs to another version.");

private:
    using Factory = FrameWriter* (*)(const VideoWriter::Options*);

    AppModule m_module;
};

// The recording's writer from the app's module.
std::unique_ptr<FrameWriter> makeVideoWriter(const VideoWriter::Options& options = {});
// Loads the app's module on a worker thread, once.
void preloadRecorder();
