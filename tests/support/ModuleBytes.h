// Modules the app must not load, for tests of its refusal: a module file as
// a build from other sources would leave it, and the rows of such tables.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <functional>

#include "platform/base/AppModule.h"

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

// One row of a table of modules the app must refuse.
struct BrokenModuleCase {
    const char* name;
    // The module file put beside the app; empty: none.
    std::function<QByteArray()> moduleBytes;
    // Words the refusal must carry.
    QStringList expectedWords;
};
