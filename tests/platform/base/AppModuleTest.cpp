// The loader looks at a module file before the dynamic loader maps it: a
// file cut short, one others may write, or something that is not a file at
// all is refused with the reason, nothing of it is loaded, and the process
// lives on. Every module of the build is tried.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <link.h>
#include <sys/stat.h>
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

// Whether the dynamic loader holds anything from `folder`. Asked of the
// loader's own list: dlopen(RTLD_NOLOAD) would open the file, and wait on a
// FIFO for good.
bool anythingLoadedFrom(const QString& folder)
{
    QByteArray prefix = QFile::encodeName(folder) + '/';
    return ::dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void* data) {
                   const auto* wanted = static_cast<const QByteArray*>(data);
                   return info->dlpi_name && QByteArray(info->dlpi_name).startsWith(*wanted) ? 1 : 0;
               },
               &prefix)
        != 0;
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

} // namespace
