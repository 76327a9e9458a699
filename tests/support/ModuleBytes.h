// A module file as a build from other sources would leave it, for tests of
// the app's refusal to load a module that is not its own.
#pragma once

#include <QByteArray>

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
