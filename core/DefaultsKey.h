#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// Names of the persisted keys, in declaration order.
enum class DefaultsKey {
    KUSERID,
    KUSERTOKEN,
    KUSEREMAIL,
    KUSERMODELJSON,
    KSEARCHHISTORY,
    KAUTHTOKEN,
    KUSERTYPE,
    KSKIPINTRO,
    KGENERATEDCHATAI,
    KWRITEREVIEW,
    KISDARKAPPICON,
    KCHANGECATEGORYCOUNT,
    KAPPLAUNCHCOUNT,
    KCATEGORYDETAILSHOWCOUNT,
    KENTERPROMPTCONTINUECOUNT,
    KRATEUSDONE,
    KANIMALS,
    KANIMECHARACTERS,
    KBUILDINGS,
    KCOLORFUL,
    KDOODLES,
    KFACEOBJECTS,
    KFLOWERS,
    KSIMPLEDRAWING,
    KTATTOO,
    KAIDRAWCATEGORY,
    KLOCALDATASTOREDATE,
    KAPPLESHOWNREVIEWCOUNT,
    KDRAWINGSCREENVIEWCOUNT,
    KAPPLENEWREVIEWGIVEN,
};

// The key's text as stored ("KAPPLAUNCHCOUNT").
QString keyText(DefaultsKey key);

// Typed readers: a value of another kind than asked reads as missing.
class UserDefaultsData {
public:
    UserDefaultsData() = delete;

    static std::optional<QDateTime> getDate(DefaultsKey key);
    static std::optional<bool> getBool(DefaultsKey key);  // a stored number is not a flag
    static std::optional<qint64> getInt(DefaultsKey key); // a stored flag or text is not an integer
    static std::optional<QString> getString(DefaultsKey key);
    static std::optional<QList<QVariantMap>> getDictionaryArray(DefaultsKey key);

    // A counter grows by one from its stored value (missing = 0) and is
    // written back as an integer. Returns the new value.
    static qint64 incrementCounter(DefaultsKey key);
};
