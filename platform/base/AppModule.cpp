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
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/RegularFile.h"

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
QString buildIdIn(QByteArrayView data)
{
    const QByteArrayView marker(AppModule::kBuildIdMarker);
    for (qsizetype at = data.indexOf(marker); at >= 0; at = data.indexOf(marker, at + 1)) {
        const qsizetype start = at + marker.size();
        if (start + kBuildIdLength >= data.size())
            break;
        const QByteArrayView id = data.sliced(start, kBuildIdLength);
        if (std::all_of(id.begin(), id.end(), isHexDigit) && data.at(start + kBuildIdLength) == '\0')
            return QString::fromLatin1(id);
    }
    return {};
}

// Whether the table of `count` entries of `entrySize` bytes at `offset` lies
// within `size` bytes, without overflowing on hostile numbers.
bool tableFits(quint64 offset, quint64 count, quint64 entrySize, quint64 size)
{
    return offset <= size && (entrySize == 0 || count <= (size - offset) / entrySize);
}

// What is wrong with the module's layout, empty when nothing is. The loader
// maps every segment the program headers name; a segment that reaches past
// the end of a file cut short (an interrupted copy, a full disk) is mapped
// all the same, and the first touch of its missing pages kills the process
// with SIGBUS, inside the loader or later inside a call.
template <typename Header, typename ProgramHeader>
QString layoutProblem(QByteArrayView data)
{
    const quint64 size = quint64(data.size());
    if (size < sizeof(Header))
        return QStringLiteral("its header is cut short");
    Header header;
    std::memcpy(&header, data.data(), sizeof header);
    if (header.e_phentsize != sizeof(ProgramHeader))
        return QStringLiteral("its program headers are damaged");
    if (!tableFits(header.e_phoff, header.e_phnum, header.e_phentsize, size))
        return QStringLiteral("it is cut short before its program headers end");
    if (header.e_shoff != 0 && !tableFits(header.e_shoff, header.e_shnum, header.e_shentsize, size))
        return QStringLiteral("it is cut short before its section headers end (%1 of %2 bytes)")
            .arg(size)
            .arg(quint64(header.e_shoff) + quint64(header.e_shnum) * header.e_shentsize);
    for (quint64 i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment;
        std::memcpy(&segment, data.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type != PT_LOAD)
            continue;
        if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)
            return QStringLiteral("it is cut short: a segment ends at byte %1 of a file of %2 bytes")
                .arg(quint64(segment.p_offset) + quint64(segment.p_filesz))
                .arg(size);
    }
    return {};
}

QString elfProblem(QByteArrayView data)
{
    if (data.size() < EI_NIDENT || std::memcmp(data.data(), ELFMAG, SELFMAG) != 0)
        return QStringLiteral("it is not a library");
    switch (data.at(EI_CLASS)) {
    case ELFCLASS64:
        return layoutProblem<Elf64_Ehdr, Elf64_Phdr>(data);
    case ELFCLASS32:
        return layoutProblem<Elf32_Ehdr, Elf32_Phdr>(data);
    default:
        return QStringLiteral("it is not a library");
    }
}

// A module runs with everything the app may do: one that another user, or
// anyone through the group or world bits, can write could be made to run
// anything. Checked on the opened file, the one whose bytes are read next.
QString permissionProblem(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return QStringLiteral("its owner cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("others may write it (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return QStringLiteral("it belongs to another user (uid %1)").arg(info.st_uid);
    return {};
}

// The app's modules are a few tens of kilobytes; this is far above any.
constexpr qint64 kMaxModuleBytes = qint64(64) << 20;

bool readCapped(QFile& file, QByteArray* data)
{
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0 || data->size() + got > kMaxModuleBytes)
            return false;
        if (got == 0)
            return true;
        data->append(chunk, qsizetype(got));
    }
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
            m_error = QStringLiteral("The module \"%1\" cannot be looked for before the application starts")
                          .arg(m_fileName);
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
    if (!QFileInfo::exists(path)) {
        m_error = QStringLiteral("The module \"%1\" is missing: it belongs beside the app, in %2")
                      .arg(m_fileName, QFileInfo(path).absolutePath());
        return;
    }
    const auto refuse = [&](const QString& reason) {
        m_error = QStringLiteral("The module \"%1\" was refused: %2").arg(path, reason);
    };
    // A FIFO in the module's place must not hold the load for good, nor a
    // device feed it bytes without end.
    QFile file;
    QString openError;
    if (!RegularFile::open(path, file, &openError)) {
        if (RegularFile::isRegular(path))
            m_error = QStringLiteral("The module \"%1\" could not be read: %2").arg(path, openError);
        else
            refuse(QStringLiteral("it is not a regular file"));
        return;
    }
    if (const QString problem = permissionProblem(file.handle()); !problem.isEmpty()) {
        refuse(problem);
        return;
    }
    // Read, not mapped: a file cut while it is looked at must fail the read,
    // not raise SIGBUS here.
    QByteArray data;
    if (!readCapped(file, &data)) {
        refuse(QStringLiteral("it could not be read whole within %1 MB").arg(kMaxModuleBytes >> 20));
        return;
    }
    file.close();
    const QString moduleBuild = buildIdIn(data);
    // The identifier first: a file of another build or none is named as such,
    // whatever its shape.
    const QString layout = moduleBuild == buildId() ? elfProblem(data) : QString();
    if (moduleBuild != buildId()) {
        refuse(QStringLiteral("it was not built with this copy of the app (%1)")
                   .arg(moduleBuild.isEmpty()
                            ? QStringLiteral("it carries no build identifier")
                            : QStringLiteral("build %1, the app is %2").arg(moduleBuild.left(12), buildId().left(12))));
        return;
    }
    if (!layout.isEmpty()) {
        refuse(layout);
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
