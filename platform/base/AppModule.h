#pragma once

#include <QString>
#include <functional>
#include <mutex>

// A part of the app built as a library of its own and loaded on first use,
// so that what it links is not loaded at every start. Once loaded it stays
// loaded: what it made may outlive any owner here.
//
// A module is loaded only from the folder of the executable, only when it
// carries this build's identifier (checked in the file, before any of its
// code runs), and with every symbol bound at load: a module from another
// build, or one that needs something the app does not lend it, is refused
// with the reason instead of failing later inside a call.
//
// Before that, the file itself must be fit to load: a regular file (a FIFO
// in its place is never waited on), written by no one but its owner, owned
// by the user the app runs as or by root, and whole: every segment its
// program headers name, and its section headers, within the file. A module
// cut short would otherwise be mapped anyway and kill the process with
// SIGBUS at its first touch of the missing pages. What the dynamic loader
// follows before the module's code runs (its segments, its dynamic section,
// the tables that names: strings, symbols, hashes, versions, relocations)
// must lie within the module, or it is refused as damaged: the loader itself
// would read or write wherever such a module points it.
//
// The file loaded is the one checked, through the descriptor the check
// read, not the path again: whatever is at the path by then is not loaded.
class AppModule {
public:
    // `fileName` in the module folder (see setFolder); `entrySymbol` is
    // looked up once the module is loaded.
    AppModule(QString fileName, const char* entrySymbol);

    // The entry point, loading the module if not yet done; null with the
    // reason in `error` when it cannot be had. Any thread; one load at a time.
    void* entry(QString* error = nullptr);

    // Where modules are looked for: the executable's folder, unless a test
    // program (whose executable lives elsewhere in the build) named another.
    // Naming a folder makes every module look again on its next use; an empty
    // folder goes back to the executable's.
    static QString folder();
    static void setFolder(const QString& folder);

    // This build's identifier, which every module of the build carries after
    // kBuildIdMarker in its file.
    static QString buildId();
    static constexpr const char* kBuildIdMarker = "velumo-build-id:";

    // For tests: runs after a module file was checked and before it is
    // loaded, with its path (to change what is there in between).
    static void setBeforeLoadHookForTests(std::function<void(const QString& path)> hook);

private:
    void load(const QString& path);

    const QString m_fileName;
    const char* const m_entrySymbol;
    std::mutex m_mutex;
    quint64 m_triedFolderGeneration = 0;
    void* m_entry = nullptr;
    QString m_error;
};
