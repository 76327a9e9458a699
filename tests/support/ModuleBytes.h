// Modules the app must not load, for tests of its refusal: a module file as
// a build from other sources would leave it, and the rows of such tables.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstring>
#include <functional>
#include <link.h>

#include "platform/base/AppModule.h"

// Points the module folder elsewhere for one test; TestMain's folder (the
// build's) comes back after it.
class ModuleFolder {
public:
    explicit ModuleFolder(const QString& folder)
        : m_previous(AppModule::folder())
    {
        AppModule::setFolder(folder);
    }
    ~ModuleFolder() { AppModule::setFolder(m_previous); }

private:
    QString m_previous;
};

// `bytes` (a module built with this copy of the app) with its build
// identifier replaced by another; nothing when the identifier is not there.
inline QByteArray withAnotherBuildId(QByteArray bytes)
{
    const QByteArray ours = QByteArray(AppModule::kBuildIdMarker) + AppModule::buildId().toLatin1();
    const qsizetype at = bytes.indexOf(ours);
    if (at < 0)
        return {};
    bytes.replace(at + qstrlen(AppModule::kBuildIdMarker), AppModule::buildId().size(), QByteArray(64, 'e'));
    return bytes;
}

// `bytes` (a module built with this copy of the app) cut just after its
// build identifier, as an interrupted copy or a full disk leaves it: the
// identifier is whole, the segments after it are not. Nothing when the
// identifier is not there.
inline QByteArray cutAfterBuildId(const QByteArray& bytes)
{
    const QByteArray ours = QByteArray(AppModule::kBuildIdMarker) + AppModule::buildId().toLatin1();
    const qsizetype at = bytes.indexOf(ours);
    if (at < 0)
        return {};
    return bytes.left(at + ours.size() + 1);
}

// Puts `bytes` at `path` as a build leaves a module: readable by all,
// writable by its owner only, whatever the umask.
inline bool putModule(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
        && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// One row of a table of modules the app must refuse.
struct BrokenModuleCase {
    const char* name;
    // The module file put beside the app; empty: none.
    std::function<QByteArray()> moduleBytes;
    // Words the refusal must carry.
    QStringList expectedWords;
};

// Reading and changing a module's ELF structures in place, for modules made
// damaged on purpose. Offsets are file offsets; the module is this machine's
// class.
namespace ModuleElf {

template <typename T>
T read(const QByteArray& bytes, qsizetype at)
{
    T value{};
    if (at >= 0 && at + qsizetype(sizeof value) <= bytes.size())
        std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}

template <typename T>
void write(QByteArray& bytes, qsizetype at, const T& value)
{
    if (at >= 0 && at + qsizetype(sizeof value) <= bytes.size())
        std::memcpy(bytes.data() + at, &value, sizeof value);
}

inline ElfW(Ehdr) header(const QByteArray& bytes)
{
    return read<ElfW(Ehdr)>(bytes, 0);
}

// Where the first (or last) program header of `type` is; -1: none.
inline qsizetype segmentAt(const QByteArray& bytes, quint32 type, bool last = false)
{
    const ElfW(Ehdr) h = header(bytes);
    qsizetype found = -1;
    for (int i = 0; i < h.e_phnum; ++i) {
        const qsizetype at = qsizetype(h.e_phoff) + i * qsizetype(sizeof(ElfW(Phdr)));
        if (read<ElfW(Phdr)>(bytes, at).p_type == type) {
            found = at;
            if (!last)
                break;
        }
    }
    return found;
}

// The file offset of `address` in the image; -1 when no segment holds it.
inline qsizetype fileOffsetOf(const QByteArray& bytes, quint64 address)
{
    const ElfW(Ehdr) h = header(bytes);
    for (int i = 0; i < h.e_phnum; ++i) {
        const auto s = read<ElfW(Phdr)>(bytes, qsizetype(h.e_phoff) + i * qsizetype(sizeof(ElfW(Phdr))));
        if (s.p_type == PT_LOAD && address >= s.p_vaddr && address - s.p_vaddr < s.p_filesz)
            return qsizetype(s.p_offset + (address - s.p_vaddr));
    }
    return -1;
}

// Where the dynamic entry with `tag` is; -1: none.
inline qsizetype dynamicEntryAt(const QByteArray& bytes, qint64 tag)
{
    const auto dynamic = read<ElfW(Phdr)>(bytes, segmentAt(bytes, PT_DYNAMIC));
    for (qsizetype at = qsizetype(dynamic.p_offset); at + qsizetype(sizeof(ElfW(Dyn))) <= bytes.size();
         at += sizeof(ElfW(Dyn))) {
        const auto entry = read<ElfW(Dyn)>(bytes, at);
        if (entry.d_tag == tag)
            return at;
        if (entry.d_tag == DT_NULL)
            break;
    }
    return -1;
}

// The value of the dynamic entry with `tag` (0: none).
inline quint64 dynamicValue(const QByteArray& bytes, qint64 tag)
{
    return read<ElfW(Dyn)>(bytes, dynamicEntryAt(bytes, tag)).d_un.d_val;
}

} // namespace ModuleElf
