// The loader looks at a module file before the dynamic loader maps it: a
// file cut short, one others may write, or something that is not a file at
// all is refused with the reason, nothing of it is loaded, and the process
// lives on. Every module of the build is tried.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <link.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/AppModule.h"
#include "support/CaseName.h"
#include "support/ModuleBytes.h"

namespace {

// The modules this build put in the module folder.
QStringList builtModules()
{
    return QDir(AppModule::folder()).entryList({QStringLiteral("libvelumo_*.so")}, QDir::Files, QDir::Name);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The files in `folder` that are mapped in this process: what the dynamic
// loader loaded, whatever name it knows it by. Asked of the kernel's list of
// mappings, which names each mapped file by its path.
QStringList mappedFrom(const QString& folder)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("/proc/self/maps cannot be read")};
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf(prefix);
        const QString file = at < 0 ? QString() : QFile::decodeName(line.mid(at));
        if (!file.isEmpty() && !files.contains(file))
            files << file;
    }
    return files;
}

bool anythingLoadedFrom(const QString& folder)
{
    return !mappedFrom(folder).isEmpty();
}

struct ModuleFileCase {
    const char* name;
    // Puts a module file (or what stands in its place) at `path`, from the
    // bytes of the build's own module. False when this machine cannot.
    std::function<bool(const QString& path, const QByteArray& module)> make;
    // Words the refusal carries.
    QStringList expectedWords;
};

void PrintTo(const ModuleFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModuleFile : public ::testing::TestWithParam<ModuleFileCase> {
protected:
    QTemporaryDir appFolder;
};

TEST_P(ModuleFile, IsRefusedWithTheReasonBeforeAnyOfItIsLoaded)
{
    const ModuleFileCase& c = GetParam();
    const QStringList modules = builtModules();
    // The recorder, the transfer and the browser engine at least.
    ASSERT_GE(modules.size(), 3) << AppModule::folder().toStdString();
    for (const QString& name : modules) {
        SCOPED_TRACE(name.toStdString());
        const QString path = appFolder.filePath(name);
        const QByteArray module = readAll(QDir(AppModule::folder()).filePath(name));
        ASSERT_FALSE(module.isEmpty());
        if (!c.make(path, module))
            GTEST_SKIP() << "this machine cannot make " << c.name;

        const ModuleFolder beside(appFolder.path());
        AppModule loader(name, "velumoNoSuchEntry");
        QString error;
        EXPECT_EQ(loader.entry(&error), nullptr);
        for (const QString& words : c.expectedWords)
            EXPECT_TRUE(error.contains(words)) << error.toStdString();
        EXPECT_TRUE(error.contains(name)) << error.toStdString();
        EXPECT_FALSE(anythingLoadedFrom(appFolder.path()));
    }
}

// A whole copy of the module with `mode`.
bool putCopy(const QString& path, const QByteArray& module, mode_t mode)
{
    return putModule(path, module) && setMode(path, mode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleFile,
    ::testing::Values(
        // An interrupted copy or a full disk: the identifier is whole, the
        // segments after it are not; mapped anyway, they end the process.
        ModuleFileCase{"CutShortAfterItsIdentifier",
                       [](const QString& path, const QByteArray& module) {
                           const QByteArray cut = cutAfterBuildId(module);
                           return !cut.isEmpty() && putModule(path, cut);
                       },
                       {"was refused", "cut short"}},
        // Whole up to its last segment: only the section headers at its end are gone.
        ModuleFileCase{"CutShortInItsSectionHeaders",
                       [](const QString& path, const QByteArray& module) {
                           return putModule(path, module.left(module.size() - 16));
                       },
                       {"was refused", "cut short", "section headers"}},
        ModuleFileCase{"WritableByEveryone",
                       [](const QString& path, const QByteArray& module) { return putCopy(path, module, 0777); },
                       {"was refused", "others may write it", "0777"}},
        ModuleFileCase{"WritableByItsGroup",
                       [](const QString& path, const QByteArray& module) { return putCopy(path, module, 0775); },
                       {"was refused", "others may write it", "0775"}},
        // Only root can give a file away; elsewhere this row is skipped.
        ModuleFileCase{"OwnedByAnotherUser",
                       [](const QString& path, const QByteArray& module) {
                           return ::geteuid() == 0 && putCopy(path, module, 0755)
                               && ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
                       },
                       {"was refused", "belongs to another user", "65534"}},
        // Never waited on, though no one will ever write to it.
        ModuleFileCase{"AFifo",
                       [](const QString& path, const QByteArray&) {
                           return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
                       },
                       {"was refused", "not a regular file"}},
        ModuleFileCase{
            "ALinkToADevice",
            [](const QString& path, const QByteArray&) { return QFile::link(QStringLiteral("/dev/zero"), path); },
            {"was refused", "not a regular file"}},
        ModuleFileCase{"AFolder",
                       [](const QString& path, const QByteArray&) { return QDir().mkdir(path); },
                       {"was refused", "not a regular file"}}),
    CaseName());

// What became of a child process that tried to load a module.
struct ChildLoad {
    int signal = 0;     // what ended it, 0: it ended on its own
    int exitCode = -1;  // 0 once it reported
    QString error;      // the loader's reason
    QStringList mapped; // the files of the folder the process had mapped after the load
};

// A child process trying to load a module; finish() waits for it.
struct LoadingChild {
    pid_t pid = -1;
    int report = -1;
};

// Starts a child process that tries to load `name` from `folder`, so that a
// load that takes the process down shows here as the signal that ended it.
LoadingChild startLoadInChild(const QString& folder, const QString& name,
                              const std::function<void(const QString& path)>& beforeLoad = {})
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::alarm(60);
        const ModuleFolder beside(folder);
        AppModule::setBeforeLoadHookForTests(beforeLoad);
        AppModule loader(name, "velumoNoSuchEntry");
        QString error;
        loader.entry(&error);
        QByteArray text = error.toUtf8();
        for (const QString& path : mappedFrom(folder))
            text += '\n' + path.toUtf8();
        [[maybe_unused]] const ssize_t written = ::write(report[1], text.constData(), size_t(text.size()));
        ::_exit(0);
    }
    ::close(report[1]);
    return {child, report[0]};
}

ChildLoad finish(const LoadingChild& child)
{
    QByteArray text;
    char buffer[4096];
    for (ssize_t got; child.report >= 0 && (got = ::read(child.report, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno != EINTR)
            break;
        if (got > 0)
            text.append(buffer, got);
    }
    ::close(child.report);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ChildLoad result;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const QStringList lines = QString::fromUtf8(text).split('\n');
    result.error = lines.value(0);
    result.mapped = lines.mid(1);
    return result;
}

ChildLoad loadInChild(const QString& folder, const QString& name,
                      const std::function<void(const QString& path)>& beforeLoad = {})
{
    return finish(startLoadInChild(folder, name, beforeLoad));
}

using namespace ModuleElf;

// The dynamic section's entry with `tag` points at `address`.
bool pointAt(QByteArray& module, qint64 tag, quint64 address)
{
    const qsizetype at = dynamicEntryAt(module, tag);
    if (at < 0)
        return false;
    write(module, at + qsizetype(offsetof(ElfW(Dyn), d_un)), address);
    return true;
}

// The first relocation of the table the dynamic section names, as an offset.
qsizetype firstRelocationAt(const QByteArray& module, bool withSymbol)
{
    const qsizetype start = fileOffsetOf(module, dynamicValue(module, DT_JMPREL));
    for (qsizetype at = start; start >= 0 && at < start + qsizetype(dynamicValue(module, DT_PLTRELSZ));
         at += sizeof(ElfW(Rela))) {
        if (!withSymbol || ELF64_R_SYM(read<ElfW(Rela)>(module, at).r_info) != 0)
            return at;
    }
    return -1;
}

struct DamagedModuleCase {
    const char* name;
    // Damages a whole module in place; false when it cannot.
    std::function<bool(QByteArray& module)> damage;
    QStringList expectedWords;
};

void PrintTo(const DamagedModuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedModule : public ::testing::TestWithParam<DamagedModuleCase> {
protected:
    QTemporaryDir appFolder;
};

// A module of this build whose headers were damaged (a flipped bit, a crafted
// file) is refused with the reason; the loader is never handed it, and the
// process lives on.
TEST_P(DamagedModule, IsRefusedAndTheProcessLivesOn)
{
    const DamagedModuleCase& c = GetParam();
    for (const QString& name : builtModules()) {
        SCOPED_TRACE(name.toStdString());
        QByteArray module = readAll(QDir(AppModule::folder()).filePath(name));
        ASSERT_TRUE(c.damage(module)) << "the module has no part to damage";
        ASSERT_TRUE(module.contains(AppModule::buildId().toLatin1())) << "the damage took the identifier";
        ASSERT_TRUE(putModule(appFolder.filePath(name), module));

        const ChildLoad load = loadInChild(appFolder.path(), name);
        EXPECT_EQ(load.signal, 0) << "the load ended the process: " << strsignal(load.signal);
        EXPECT_EQ(load.exitCode, 0);
        EXPECT_EQ(load.mapped.join(' ').toStdString(), "") << "the loader was handed the module";
        EXPECT_TRUE(load.error.contains(QStringLiteral("was refused"))) << load.error.toStdString();
        for (const QString& words : c.expectedWords)
            EXPECT_TRUE(load.error.contains(words)) << load.error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedModule,
    ::testing::Values(
        DamagedModuleCase{"DynamicSectionOutsideTheImage",
                          [](QByteArray& module) {
                              const qsizetype at = segmentAt(module, PT_DYNAMIC);
                              write<ElfW(Addr)>(module, at + qsizetype(offsetof(ElfW(Phdr), p_vaddr)), 0x40000000);
                              return at >= 0;
                          },
                          {"program headers are damaged", "dynamic segment at 0x40000000"}},
        DamagedModuleCase{"SegmentAsLongAsTheAddressSpace",
                          [](QByteArray& module) {
                              const qsizetype at = segmentAt(module, PT_LOAD, true);
                              write<ElfW(Xword)>(module, at + qsizetype(offsetof(ElfW(Phdr), p_memsz)),
                                                 0xffffffffffff0000);
                              return at >= 0;
                          },
                          {"program headers are damaged", "18446744073709486080 bytes"}},
        DamagedModuleCase{"ReadOnlyAfterLoadOutsideItsData",
                          [](QByteArray& module) {
                              const qsizetype at = segmentAt(module, PT_GNU_RELRO);
                              write<ElfW(Addr)>(module, at + qsizetype(offsetof(ElfW(Phdr), p_vaddr)), 0x1000);
                              return at >= 0;
                          },
                          {"program headers are damaged", "read-only-after-relocation segment at 0x1000"}},
        DamagedModuleCase{"StringTableOutsideTheModule",
                          [](QByteArray& module) { return pointAt(module, DT_STRTAB, 0x7fff0000); },
                          {"dynamic section is damaged", "string table"}},
        DamagedModuleCase{"HashTableWithoutBuckets",
                          [](QByteArray& module) {
                              const qsizetype at = fileOffsetOf(module, dynamicValue(module, DT_GNU_HASH));
                              write<quint32>(module, at, 0);
                              return at >= 0;
                          },
                          {"dynamic section is damaged", "hash table"}},
        DamagedModuleCase{"VersionsNeededOutsideTheModule",
                          [](QByteArray& module) { return pointAt(module, DT_VERNEED, 0x7fff0000); },
                          {"dynamic section is damaged", "versions it needs"}},
        DamagedModuleCase{"RelocationsWithoutTheirEntrySize",
                          [](QByteArray& module) {
                              // Another tag the loader reads and ignores in a library.
                              const qsizetype at = dynamicEntryAt(module, DT_RELAENT);
                              write<ElfW(Sxword)>(module, at, DT_DEBUG);
                              return at >= 0;
                          },
                          {"dynamic section is damaged", "relocations are damaged"}},
        DamagedModuleCase{"ProcedureRelocationsOfNoKind",
                          [](QByteArray& module) {
                              const qsizetype at = dynamicEntryAt(module, DT_PLTREL);
                              write<ElfW(Sxword)>(module, at, DT_DEBUG);
                              return at >= 0;
                          },
                          {"dynamic section is damaged", "relocations are of another kind"}},
        // The loader takes each library named with versions to be one it
        // loaded for the module.
        DamagedModuleCase{"VersionsOfALibraryItDoesNotName",
                          [](QByteArray& module) {
                              // The library the first versions needed are of.
                              const auto need = read<ElfW(Verneed)>(
                                  module, fileOffsetOf(module, dynamicValue(module, DT_VERNEED)));
                              const auto dynamic = read<ElfW(Phdr)>(module, segmentAt(module, PT_DYNAMIC));
                              for (qsizetype at = qsizetype(dynamic.p_offset);
                                   at < qsizetype(dynamic.p_offset + dynamic.p_filesz); at += sizeof(ElfW(Dyn))) {
                                  const auto entry = read<ElfW(Dyn)>(module, at);
                                  if (entry.d_tag == DT_NEEDED && entry.d_un.d_val == need.vn_file) {
                                      write<ElfW(Sxword)>(module, at, DT_DEBUG);
                                      return true;
                                  }
                              }
                              return false;
                          },
                          {"dynamic section is damaged", "versions it needs"}},
        DamagedModuleCase{"RelocationWritingOutsideTheModule",
                          [](QByteArray& module) {
                              const qsizetype at = firstRelocationAt(module, false);
                              write<ElfW(Addr)>(module, at, 0x7fff0000);
                              return at >= 0;
                          },
                          {"dynamic section is damaged", "relocation 0 writes at 0x7fff0000"}},
        DamagedModuleCase{"RelocationNamingASymbolPastTheTable",
                          [](QByteArray& module) {
                              const qsizetype at = firstRelocationAt(module, true);
                              const auto relocation = read<ElfW(Rela)>(module, at);
                              write<ElfW(Xword)>(module, at + qsizetype(offsetof(ElfW(Rela), r_info)),
                                                 ELF64_R_INFO(0xfffff, ELF64_R_TYPE(relocation.r_info)));
                              return at >= 0;
                          },
                          {"dynamic section is damaged", "names symbol 1048575 of"}},
        // Offsets near the top of the 64-bit range: the end is named as it
        // is, not as the sum wrapped round.
        DamagedModuleCase{"SegmentEndingPastTheLargestOffset",
                          [](QByteArray& module) {
                              const qsizetype at = segmentAt(module, PT_LOAD, true);
                              write<ElfW(Off)>(module, at + qsizetype(offsetof(ElfW(Phdr), p_offset)),
                                               0xfffffffffffff000);
                              write<ElfW(Xword)>(module, at + qsizetype(offsetof(ElfW(Phdr), p_filesz)), 0x2000);
                              return at >= 0;
                          },
                          {"cut short", "a segment ends at byte 18446744073709555712 of a file of"}},
        DamagedModuleCase{"SectionHeadersEndingPastTheLargestOffset",
                          [](QByteArray& module) {
                              auto h = header(module);
                              h.e_shoff = 0xffffffffffffff00;
                              h.e_shnum = 16;
                              h.e_shentsize = 64;
                              write(module, 0, h);
                              return true;
                          },
                          {"cut short before its section headers end", "of 18446744073709552384 bytes"}},
        // Only the last segment is cut: with no section headers after it,
        // nothing but the segment's own end tells.
        DamagedModuleCase{"NoSectionHeadersAndItsLastSegmentCut",
                          [](QByteArray& module) {
                              auto h = header(module);
                              h.e_shoff = 0;
                              h.e_shnum = 0;
                              h.e_shstrndx = 0;
                              write(module, 0, h);
                              const auto last = read<ElfW(Phdr)>(module, segmentAt(module, PT_LOAD, true));
                              module.truncate(qsizetype(last.p_offset + last.p_filesz) - 1);
                              return last.p_type == PT_LOAD;
                          },
                          {"cut short: a segment ends at byte"}}),
    CaseName());

// One byte of a module's headers (its ELF header, program headers and
// dynamic section) changed at a time, 200 changes chosen at random once and
// for all: none may take the process down. Each is refused, or loads as far
// as the undamaged module does (here: to a symbol only the app lends).
TEST(DamagedModuleHeaders, NoOneByteChangeTakesTheProcessDown)
{
    const QString name = QStringLiteral("libvelumo_transfer.so");
    const QByteArray module = readAll(QDir(AppModule::folder()).filePath(name));
    ASSERT_FALSE(module.isEmpty());
    const auto dynamic = read<ElfW(Phdr)>(module, segmentAt(module, PT_DYNAMIC));
    const ElfW(Ehdr) h = header(module);
    // The byte ranges the loader reads before any code of the module runs.
    const std::pair<qsizetype, qsizetype> ranges[] = {
        {0, qsizetype(sizeof h)},
        {qsizetype(h.e_phoff), qsizetype(h.e_phoff) + h.e_phnum * qsizetype(sizeof(ElfW(Phdr)))},
        {qsizetype(dynamic.p_offset), qsizetype(dynamic.p_offset + dynamic.p_filesz)},
    };
    std::mt19937 random(40);
    QStringList crashes;
    // Four children at a time, each with a folder of its own.
    constexpr int kRounds = 200;
    constexpr int kAtOnce = 4;
    for (int round = 0; round < kRounds; round += kAtOnce) {
        std::vector<std::unique_ptr<QTemporaryDir>> folders;
        std::vector<std::pair<LoadingChild, QString>> children;
        for (int i = 0; i < kAtOnce; ++i) {
            const auto& [from, to] = ranges[random() % std::size(ranges)];
            const qsizetype at = from + qsizetype(random() % quint32(to - from));
            QByteArray damaged = module;
            damaged[at] = char(damaged[at] ^ char(1 + random() % 255));
            folders.push_back(std::make_unique<QTemporaryDir>());
            ASSERT_TRUE(putModule(folders.back()->filePath(name), damaged));
            children.emplace_back(startLoadInChild(folders.back()->path(), name),
                                  QStringLiteral("byte %1 to %2").arg(at).arg(quint8(damaged[at])));
        }
        for (const auto& [child, change] : children) {
            const ChildLoad load = finish(child);
            if (load.signal != 0 || load.exitCode != 0)
                crashes << change + QStringLiteral(": ")
                        + (load.signal ? QString::fromLocal8Bit(strsignal(load.signal))
                                       : QStringLiteral("exit %1").arg(load.exitCode));
        }
    }
    EXPECT_TRUE(crashes.isEmpty()) << crashes.size() << " of " << kRounds << " changes took the process down:\n"
                                   << crashes.join('\n').toStdString();
}

// The module folder may let others put a file in the module's place between
// the check and the load: what is loaded is the file that was checked, and
// the one put in its place (here a module of another build) is not.
TEST(ModuleLoad, LoadsTheFileThatWasCheckedNotWhatIsAtItsPathByThen)
{
    // The one module whose every symbol this test program has.
    const QString name = QStringLiteral("libvelumo_webengine.so");
    const QByteArray module = readAll(QDir(AppModule::folder()).filePath(name));
    const QByteArray foreign = withAnotherBuildId(module);
    ASSERT_FALSE(foreign.isEmpty());
    QTemporaryDir appFolder;
    const QString path = appFolder.filePath(name);
    const QString checked = appFolder.filePath(QStringLiteral("checked.so"));
    ASSERT_TRUE(putModule(path, module));

    const ChildLoad load = loadInChild(appFolder.path(), name, [&](const QString& at) {
        QFile::rename(at, checked);
        putModule(at, foreign);
    });
    EXPECT_EQ(load.signal, 0);
    EXPECT_TRUE(load.error.contains(QStringLiteral("has no entry point"))) << load.error.toStdString();
    EXPECT_EQ(load.mapped.join(' ').toStdString(), checked.toStdString());
}

} // namespace
