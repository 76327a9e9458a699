#pragma once

#include <QString>
#include <QStringList>
#include <mutex>

// A part of the app built as a library of its own and loaded on first use,
// so that what it links is not loaded at every start. The module is looked
// for beside the executable, then in the build folder (test programs and
// benchmarks run from folders below it). Once loaded it stays loaded: what
// it made may outlive any owner here.
class AppModule {
public:
    // `candidates` in order; the first file that exists is loaded and
    // `entrySymbol` looked up in it.
    AppModule(QStringList candidates, const char* entrySymbol);

    // Beside the executable, then `buildPath` when given.
    static QStringList defaultCandidates(const QString& fileName, const QString& buildPath);

    // The entry point, loading the module if not yet done; null with the
    // reason in `error` when it cannot be had. Any thread; one load at a time.
    void* entry(QString* error = nullptr);

private:
    const QStringList m_candidates;
    const char* const m_entrySymbol;
    std::mutex m_mutex;
    bool m_tried = false;
    void* m_entry = nullptr;
    QString m_error;
};
