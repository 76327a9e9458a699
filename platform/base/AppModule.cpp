#include "platform/base/AppModule.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <algorithm>
#include <atomic>
#include <cstring>

// The build's identifier, from the source generated at build time (see
// CMakeLists.txt). Every module of the build compiles the same source.
extern "C" const char velumoBuildIdText[];

namespace {

std::mutex& folderMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& namedFolder()
{
    static QString folder;
    return folder;
}

// Bumped whenever the folder changes, so a module tried before looks again.
std::atomic<quint64> folderGeneration{1};

constexpr qsizetype kBuildIdLength = 64;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The identifier a module file carries, read from its bytes: the module's
// code must not run before it is known to belong to this build.
QString buildIdInFile(QFile& file)
{
    const qint64 size = file.size();
    const uchar* bytes = size > 0 ? file.map(0, size) : nullptr;
    if (!bytes)
        return {};
    const QByteArrayView data(reinterpret_cast<const char*>(bytes), size);
    const QByteArrayView marker(AppModule::kBuildIdMarker);
    QString found;
    for (qsizetype at = data.indexOf(marker); at >= 0; at = data.indexOf(marker, at + 1)) {
        const qsizetype start = at + marker.size();
        if (start + kBuildIdLength >= data.size())
            break;
        const QByteArrayView id = data.sliced(start, kBuildIdLength);
        if (std::all_of(id.begin(), id.end(), isHexDigit) && data.at(start + kBuildIdLength) == '\0') {
            found = QString::fromLatin1(id);
            break;
        }
    }
    file.unmap(const_cast<uchar*>(bytes));
    return found;
}

} // namespace

AppModule::AppModule(QString fileName, const char* entrySymbol)
    : m_fileName(std::move(fileName))
    , m_entrySymbol(entrySymbol)
{
}

QString AppModule::folder()
{
    {
        std::lock_guard lock(folderMutex());
        if (!namedFolder().isEmpty())
            return namedFolder();
    }
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

void AppModule::setFolder(const QString& folder)
{
    std::lock_guard lock(folderMutex());
    namedFolder() = folder;
    ++folderGeneration;
}

QString AppModule::buildId()
{
    return QString::fromLatin1(velumoBuildIdText + std::strlen(kBuildIdMarker));
}

void* AppModule::entry(QString* error)
{
    std::lock_guard lock(m_mutex);
    const quint64 generation = folderGeneration.load();
    if (m_triedFolderGeneration != generation) {
        m_triedFolderGeneration = generation;
        const QString moduleFolder = folder();
        if (moduleFolder.isEmpty())
            m_error = QStringLiteral("The module \"%1\" cannot be looked for before the application starts").arg(m_fileName);
        else
            load(QDir(moduleFolder).filePath(m_fileName));
    }
    if (!m_entry && error)
        *error = m_error;
    return m_entry;
}

void AppModule::load(const QString& path)
{
    m_entry = nullptr;
    m_error.clear();
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        m_error = QStringLiteral("The module \"%1\" is missing: it belongs beside the app, in %2")
                      .arg(m_fileName, QFileInfo(path).absolutePath());
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("The module \"%1\" could not be read: %2").arg(path, file.errorString());
        return;
    }
    const QString moduleBuild = buildIdInFile(file);
    file.close();
    if (moduleBuild != buildId()) {
        m_error = QStringLiteral("The module \"%1\" was refused: it was not built with this copy of the app (%2)")
                      .arg(path, moduleBuild.isEmpty() ? QStringLiteral("it carries no build identifier")
                                                       : QStringLiteral("build %1, the app is %2").arg(moduleBuild.left(12), buildId().left(12)));
        return;
    }
    QLibrary library(path);
    // Every symbol is bound now: one the app does not provide fails the load
    // here, not the process at the module's first call.
    library.setLoadHints(QLibrary::PreventUnloadHint | QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        m_error = QStringLiteral("The module \"%1\" could not be loaded: %2").arg(path, library.errorString());
        return;
    }
    m_entry = reinterpret_cast<void*>(library.resolve(m_entrySymbol));
    if (!m_entry)
        m_error = QStringLiteral("The module \"%1\" has no entry point \"%2\"").arg(path, QLatin1String(m_entrySymbol));
}
