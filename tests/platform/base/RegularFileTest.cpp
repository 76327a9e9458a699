#include <gtest/gtest.h>

#include "platform/base/RegularFile.h"
#include "support/CaseName.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/MemoryCap.h"

namespace {

struct NotAFileCase {
    const char* name;
    // Makes the thing at path; false when this machine cannot.
    std::function<bool(const QString& dir, const QString& path)> make;
};

void PrintTo(const NotAFileCase& c, std::ostream* os)
{
    *os << c.name;
}

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

const NotAFileCase kNotFiles[] = {
    {"Fifo", [](const QString&, const QString& path) { return makeFifo(path); }},
    {"LinkToFifo",
     [](const QString& dir, const QString& path) {
         return makeFifo(dir + "/pipe") && QFile::link(dir + "/pipe", path);
     }},
    {"LinkToDevZero", [](const QString&, const QString& path) { return QFile::link("/dev/zero", path); }},
    {"Folder",
     [](const QString&, const QString& path) { return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0; }},
    {"DanglingLink", [](const QString& dir, const QString& path) { return QFile::link(dir + "/gone", path); }},
};

class NotARegularFile : public ::testing::TestWithParam<NotAFileCase> {};

// None of these may block or read without end: each is refused at once.
TEST_P(NotARegularFile, IsRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/picture.jpg";
    ASSERT_TRUE(GetParam().make(dir.path(), path));

    QElapsedTimer clock;
    clock.start();
    QFile file;
    QString openError;
    EXPECT_FALSE(RegularFile::open(path, file, &openError));
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(openError.isEmpty());
    QByteArray bytes;
    QString readError;
    EXPECT_FALSE(RegularFile::read(path, 1 << 20, &bytes, &readError));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(RegularFile::isRegular(path));
    EXPECT_LT(clock.elapsed(), 1000);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile, ::testing::ValuesIn(kNotFiles), CaseName());

TEST(RegularFile, ReadsAFileOrALinkToOneWholeUpToItsCap)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/a.png";
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const QByteArray content(200'000, 'x');
    out.write(content);
    out.close();
    ASSERT_TRUE(QFile::link(path, dir.path() + "/link.png"));

    for (const QString& name : {path, dir.path() + "/link.png"}) {
        QByteArray bytes;
        EXPECT_TRUE(RegularFile::read(name, content.size(), &bytes)) << qPrintable(name);
        EXPECT_EQ(bytes, content);
        QFile file;
        ASSERT_TRUE(RegularFile::open(name, file));
        EXPECT_EQ(file.readAll(), content) << "the descriptor blocks again once known to be a file";
    }

    QByteArray bytes;
    QString error;
    EXPECT_FALSE(RegularFile::read(path, content.size() - 1, &bytes, &error)) << "one byte past the cap fails";
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// A file whose size says nothing of what a read gives: the kernel's files
// stat as regular files of size 0, and /proc/self/pagemap reads on for the
// whole address space. Only the cap on what the loop reads stops it.
TEST(RegularFile, StopsAtTheCapWhatItsSizeDoesNotAnnounce)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/picture.jpg";
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/pagemap"), path));
    ASSERT_TRUE(RegularFile::isRegular(path));
    ASSERT_EQ(QFileInfo(path).size(), 0);

    // Were the cap not kept, the read would fail on this address-space
    // limit (for the duration of the read) instead of taking the machine.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
    rlimit capped = before;
    capped.rlim_cur = rlim_t(MemoryCap::mappedBytes() + (qint64(1) << 30));
    if (before.rlim_cur == RLIM_INFINITY || before.rlim_cur > capped.rlim_cur)
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &capped), 0);
    QElapsedTimer clock;
    clock.start();
    QByteArray bytes;
    QString error;
    bool read = true;
    try {
        read = RegularFile::read(path, 1 << 20, &bytes, &error);
    } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "the read ran past its cap until memory ran out";
    }
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &before), 0);

    EXPECT_FALSE(read);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(error.toStdString(), QStringLiteral("larger than %1 bytes").arg(1 << 20).toStdString());
    EXPECT_LT(clock.elapsed(), 5000);
}

} // namespace
