/*
 * Maps each DefaultsKey to the text of its enumerator name and reads stored defaults through typed
 * getters. Each getter returns absent unless the stored value has exactly the expected type.
 * incrementCounter builds on getInt to read a counter, add one and store it back.
 */
#include "core/DefaultsKey.h"

#include "platform/storage/UserDefaults.h"

#include <limits>

// Each key's text matches its enumerator name. Changing a text would leave values stored under the
// old text unread.
QString keyText(DefaultsKey key)
{
    switch (key) {
    case DefaultsKey::KUSERID:
        return QStringLiteral("KUSERID");
    case DefaultsKey::KUSERTOKEN:
        return QStringLiteral("KUSERTOKEN");
    case DefaultsKey::KUSEREMAIL:
        return QStringLiteral("KUSEREMAIL");
    case DefaultsKey::KUSERMODELJSON:
        return QStringLiteral("KUSERMODELJSON");
    case DefaultsKey::KSEARCHHISTORY:
        return QStringLiteral("KSEARCHHISTORY");
    case DefaultsKey::KAUTHTOKEN:
        return QStringLiteral("KAUTHTOKEN");
    case DefaultsKey::KUSERTYPE:
        return QStringLiteral("KUSERTYPE");
    case DefaultsKey::KSKIPINTRO:
        return QStringLiteral("KSKIPINTRO");
    case DefaultsKey::KGENERATEDCHATAI:
        return QStringLiteral("KGENERATEDCHATAI");
    case DefaultsKey::KWRITEREVIEW:
        return QStringLiteral("KWRITEREVIEW");
    case DefaultsKey::KISDARKAPPICON:
        return QStringLiteral("KISDARKAPPICON");
    case DefaultsKey::KCHANGECATEGORYCOUNT:
        return QStringLiteral("KCHANGECATEGORYCOUNT");
    case DefaultsKey::KAPPLAUNCHCOUNT:
        return QStringLiteral("KAPPLAUNCHCOUNT");
    case DefaultsKey::KCATEGORYDETAILSHOWCOUNT:
        return QStringLiteral("KCATEGORYDETAILSHOWCOUNT");
    case DefaultsKey::KENTERPROMPTCONTINUECOUNT:
        return QStringLiteral("KENTERPROMPTCONTINUECOUNT");
    case DefaultsKey::KRATEUSDONE:
        return QStringLiteral("KRATEUSDONE");
    case DefaultsKey::KANIMALS:
        return QStringLiteral("KANIMALS");
    case DefaultsKey::KANIMECHARACTERS:
        return QStringLiteral("KANIMECHARACTERS");
    case DefaultsKey::KBUILDINGS:
        return QStringLiteral("KBUILDINGS");
    case DefaultsKey::KCOLORFUL:
        return QStringLiteral("KCOLORFUL");
    case DefaultsKey::KDOODLES:
        return QStringLiteral("KDOODLES");
    case DefaultsKey::KFACEOBJECTS:
        return QStringLiteral("KFACEOBJECTS");
    case DefaultsKey::KFLOWERS:
        return QStringLiteral("KFLOWERS");
    case DefaultsKey::KSIMPLEDRAWING:
        return QStringLiteral("KSIMPLEDRAWING");
    case DefaultsKey::KTATTOO:
        return QStringLiteral("KTATTOO");
    case DefaultsKey::KAIDRAWCATEGORY:
        return QStringLiteral("KAIDRAWCATEGORY");
    case DefaultsKey::KLOCALDATASTOREDATE:
        return QStringLiteral("KLOCALDATASTOREDATE");
    case DefaultsKey::KAPPLESHOWNREVIEWCOUNT:
        return QStringLiteral("KAPPLESHOWNREVIEWCOUNT");
    case DefaultsKey::KDRAWINGSCREENVIEWCOUNT:
        return QStringLiteral("KDRAWINGSCREENVIEWCOUNT");
    case DefaultsKey::KAPPLENEWREVIEWGIVEN:
        return QStringLiteral("KAPPLENEWREVIEWGIVEN");
    }
    // Reached only for a value outside the listed enumerators, such as one made by a cast.
    return {};
}

namespace {
QVariant stored(DefaultsKey key)
{
    // Every getter reads through the standard defaults store, under the key's text.
    return UserDefaults::standard().objectForKey(keyText(key));
}

bool isInteger(const QVariant& v)
{
    // All four integer kinds count, so a counter stored as Int or as LongLong reads the same;
    // doubles and strings do not.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}
} // namespace

std::optional<QDateTime> UserDefaultsData::getDate(DefaultsKey key)
{
    const QVariant v = stored(key);
    // No conversion is tried: a date stored as text reads as absent.
    if (v.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return v.toDateTime();
}

std::optional<bool> UserDefaultsData::getBool(DefaultsKey key)
{
    const QVariant v = stored(key);
    // Only a value of type Bool counts; a stored integer 1 reads as absent.
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> UserDefaultsData::getInt(DefaultsKey key)
{
    const QVariant v = stored(key);
    if (!isInteger(v))
        return std::nullopt;
    return v.toLongLong();
}

std::optional<QString> UserDefaultsData::getString(DefaultsKey key)
{
    const QVariant v = stored(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QList<QVariantMap>> UserDefaultsData::getDictionaryArray(DefaultsKey key)
{
    const QVariant v = stored(key);
    // The whole list is rejected if any element is not a map. Example: a map followed by 3 gives
    // absent, not one map.
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<QVariantMap> maps;
    for (const QVariant& item : v.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        maps.append(item.toMap());
    }
    return maps;
}

qint64 UserDefaultsData::incrementCounter(DefaultsKey key)
{
    // A counter at the largest integer stays there rather than wrapping.
    const qint64 stored = getInt(key).value_or(0);
    // A missing or non-integer value counts as 0, so the first increment stores 1.
    const qint64 next = stored == std::numeric_limits<qint64>::max() ? stored : stored + 1;
    // Stored as an integer so that getInt reads it back on the next increment.
    UserDefaults::standard().setInteger(next, keyText(key));
    return next;
}
