// The writer that the history crash test starts and kills over and over:
// saves records one after another into the store it is given and prints
// "ack N" after each save that returned success. A program of its own, and
// small, so that the many starts cost little.
//
// history_writer <store file> <first id>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "core/history_store/DBManager.h"

namespace {
constexpr int kWriterLimit = 100000; // a writer nobody kills still ends
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: history_writer <store file> <first id>\n");
        return 2;
    }
    const int first = arguments.at(2).toInt();
    DBManager history(arguments.at(1));
    for (int n = first; n < first + kWriterLimit; ++n) {
        if (!history.saveArtImage(QString::number(n), QStringLiteral("https://img/%1.png").arg(n),
                                  QStringLiteral("prompt %1").arg(n)))
            continue;
        std::printf("ack %d\n", n);
        std::fflush(stdout);
    }
    return 0;
}
