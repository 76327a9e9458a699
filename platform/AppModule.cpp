/*
 * Finds and loads a separately built library on demand and resolves one entry symbol in it. The
 * first call to entry does the work under the mutex and records either the entry pointer or an
 * error text. Later calls return that stored outcome without trying again, even after a failure.
 */
#include "platform/AppModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

AppModule::AppModule(QStringList candidates, const char* entrySymbol)
    : m_candidates(std::move(candidates))
    , m_entrySymbol(entrySymbol)
{
}

QStringList AppModule::defaultCandidates(const QString& fileName, const QString& buildPath)
{
    QStringList candidates;
    // Only an existing application object can report the executable's folder, so without one the
    // build path is the sole candidate.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName;
    if (!buildPath.isEmpty())
        candidates << buildPath;
    return candidates;
}

void* AppModule::entry(QString* error)
{
    std::lock_guard lock(m_mutex);
    if (!m_tried) {
        // Set before the attempt, so a failed search or load is never repeated.
        m_tried = true;
        QString path;
        for (const QString& candidate : m_candidates) {
            if (QFileInfo(candidate).isFile()) {
                path = candidate;
                break;
            }
        }
        if (path.isEmpty()) {
            const QString name = m_candidates.isEmpty() ? QString() : QFileInfo(m_candidates.first()).fileName();
            m_error = QStringLiteral("The module \"%1\" is missing (looked in: %2)")
                          .arg(name, m_candidates.join(QStringLiteral(", ")));
        } else {
            QLibrary library(path);
            // Keeps the code mapped for the rest of the process, so the stored entry pointer stays
            // usable after this QLibrary object is gone.
            library.setLoadHints(QLibrary::PreventUnloadHint);
            if (!library.load()) {
                m_error = QStringLiteral("The module \"%1\" could not be loaded: %2").arg(path, library.errorString());
            } else {
                m_entry = reinterpret_cast<void*>(library.resolve(m_entrySymbol));
                if (!m_entry)
                    m_error = QStringLiteral("The module \"%1\" has no entry point \"%2\"")
                                  .arg(path, QLatin1String(m_entrySymbol));
            }
        }
    }
    // The error text is written only on failure; a caller's string is left as it was when an entry
    // exists.
    if (!m_entry && error)
        *error = m_error;
    return m_entry;
}
