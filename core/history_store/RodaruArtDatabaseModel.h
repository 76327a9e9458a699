#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

// One generated image remembered in the history store. Records are only
// added and deleted, never changed. `id` is the creation time in whole Unix
// seconds, so two images saved within the same second share it; `rowKey` is
// the store's own key and tells them apart.
class RodaruArtDatabaseModel {
public:
    static inline const QString entityName = QStringLiteral("RodaruArtDatabaseModel");

    std::optional<QString> id;
    std::optional<QString> src;
    std::optional<QString> title;
    // Local wall-clock time of creation stored as if it were UTC, so a UTC
    // formatter shows the local time at which the image was made.
    std::optional<QDateTime> date;

    // Positive for a stored record; negative for one whose save has not
    // reached the store yet; 0 for a record that never came from the store.
    qint64 rowKey = 0;
};

using RodaruArtDatabaseModelPtr = std::shared_ptr<RodaruArtDatabaseModel>;
