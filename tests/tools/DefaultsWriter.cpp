// The crash test's writer: continues the write sequence from the stored
// counter until it is killed, printing "ack n" once write n is flushed.
#include <QCoreApplication>

#include <cstdio>

#include "platform/storage/UserDefaults.h"
#include "tools/DefaultsWriterSequence.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: defaults_writer FILE\n");
        return 2;
    }
    using namespace DefaultsWriterSequence;
    UserDefaults store(QString::fromLocal8Bit(argv[1]));
    std::printf("open\n");
    std::fflush(stdout);
    for (qint64 n = store.integerForKey("counter") + 1;; ++n) {
        store.setInteger(n, slotKey(n));
        if (replacesBig(n))
            store.setObject(bigValue(n), "big");
        store.setInteger(n, "counter");
        if (!flushesAfter(n))
            continue;
        if (!store.flush())
            return 3;
        std::printf("ack %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}
