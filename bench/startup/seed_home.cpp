// Prepares a settings folder for the start-up benchmark: a user who has
// been through the onboarding, so the app opens on the tab frame as it does
// on every start but the first. Built from the settings store's own sources,
// so the file is exactly what the app writes.
#include <QCoreApplication>
#include <cstdio>

#include "platform/storage/UserDefaults.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: startup_seed_home SETTINGS_FILE\n");
        return 2;
    }
    UserDefaults store(QString::fromLocal8Bit(argv[1]));
    store.setBool(true, QStringLiteral("KSKIPINTRO"));
    return store.flush() ? 0 : 1;
}
