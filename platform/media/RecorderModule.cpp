#include "platform/media/RecorderModule.h"

#include <QThreadPool>

namespace {

// Stands in for the writer when the module is missing or broken, so the
// recorder reports the reason like any other failure.
class UnavailableWriter final : public FrameWriter {
public:
    explicit UnavailableWriter(QString reason)
        : m_reason(std::move(reason))
    {
    }
    bool open(const QString&, QSize, QString* error) override { return fail(error); }
    bool writeFrame(const CameraFrame&, qint64, QString* error) override { return fail(error); }
    bool finish(QString* error) override { return fail(error); }
    void abort() override {}

private:
    bool fail(QString* error) const
    {
        if (error)
            *error = m_reason;
        return false;
    }
    QString m_reason;
};

} // namespace

RecorderModule::RecorderModule(QString fileName)
    : m_module(std::move(fileName), kFactorySymbol)
{
}

RecorderModule& RecorderModule::shared()
{
    static RecorderModule module;
    return module;
}

QString RecorderModule::appFileName()
{
    return QStringLiteral(VELUMO_RECORDER_FILE_NAME);
}

bool RecorderModule::load(QString* error)
{
    return m_module.entry(error) != nullptr;
}

std::unique_ptr<FrameWriter> RecorderModule::makeWriter(const VideoWriter::Options& options)
{
    QString error;
    const auto factory = reinterpret_cast<Factory>(m_module.entry(&error));
    if (!factory)
        return std::make_unique<UnavailableWriter>(error);
    return std::unique_ptr<FrameWriter>(factory(&options));
}

std::unique_ptr<FrameWriter> makeVideoWriter(const VideoWriter::Options& options)
{
    return RecorderModule::shared().makeWriter(options);
}

void preloadRecorder()
{
    static std::once_flag started;
    // A module that does not load is reported when a recording is asked for.
    std::call_once(started,
                   [] { QThreadPool::globalInstance()->start([] { (void)RecorderModule::shared().load(); }); });
}
