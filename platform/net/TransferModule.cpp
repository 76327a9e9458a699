/*
 * Wraps an AppModule that resolves the transfer module's entry symbol; run looks the entry up on
 * each call and either hands it the job and the answer to fill or reports transportUnavailable
 * with the loader's error.
 */
#include "platform/net/TransferModule.h"

TransferModule::TransferModule(QString fileName)
    : m_module(std::move(fileName), kEntrySymbol)
{
}

TransferModule& TransferModule::shared()
{
    static TransferModule module;
    return module;
}

QString TransferModule::appFileName()
{
    return QStringLiteral(VELUMO_TRANSFER_FILE_NAME);
}

bool TransferModule::load(QString* error)
{
    return m_module.entry(error) != nullptr;
}

BoundedAnswer TransferModule::run(const TransferJob& job)
{
    BoundedAnswer answer;
    QString error;
    const auto entry = reinterpret_cast<Entry>(m_module.entry(&error));
    if (!entry) {
        answer.outcome = BoundedAnswer::Outcome::transportUnavailable;
        answer.error = error;
        return answer;
    }
    entry(&job, &answer);
    return answer;
}
