/*
 * Keeps a key-value map in memory and mirrors it to a property-list file. The constructor and
 * reload fill the map from the file, and every setter or remover changes the map and then rewrites
 * the whole file through save. standard() creates one shared instance lazily. resetStandard
 * replaces it, destroying the old one, so references taken from standard() before the reset must
 * not be used afterwards. The typed readers convert stored values leniently and fall back to 0,
 * false or empty text instead of failing.
 */
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>

#include "platform/AppPaths.h"
#include "platform/Console.h"
#include "platform/PropertyList.h"

namespace {
// A function-local static, created on first use and shared by standard() and resetStandard.
std::unique_ptr<UserDefaults>& standardStore()
{
    static std::unique_ptr<UserDefaults> store;
    return store;
}

// Bool counts as a number here, so integerForKey reads true as 1; stringForKey excludes it
// separately.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}
} // namespace

UserDefaults& UserDefaults::standard()
{
    auto& store = standardStore();
    if (!store)
        store = std::make_unique<UserDefaults>(AppPaths::configDir() + "/preferences.plist");
    return *store;
}

void UserDefaults::resetStandard(const QString& filePath)
{
    standardStore() = std::make_unique<UserDefaults>(filePath);
}

UserDefaults::UserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
{
    // Loading in the constructor means a missing file simply yields an empty store.
    load();
}

void UserDefaults::reload()
{
    // Clearing first matters: load leaves m_values untouched when the file is missing, unopenable
    // or damaged, so stale values would otherwise survive.
    m_values.clear();
    load();
}

void UserDefaults::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        Console::log(QString("User defaults could not be read: %1").arg(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QString error;
    const std::optional<QVariant> root = PropertyList::read(bytes, &error);
    // Only a dictionary root is accepted; a valid property list whose root is an array or a scalar
    // is set aside like a damaged file.
    if (root && root->typeId() == QMetaType::QVariantMap) {
        m_values = root->toMap();
        return;
    }
    // Keep the damaged file for inspection and start afresh; the next write
    // creates a clean store.
    const QString aside = m_filePath + ".corrupt-" + QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmss");
    QFile::remove(aside);
    QFile::rename(m_filePath, aside);
    Console::log(QString("User defaults file was unreadable (%1); kept aside as %2, starting empty.")
                     .arg(error.isEmpty() ? QStringLiteral("not a dictionary") : error, aside));
}

void UserDefaults::save() const
{
    // The folder is created on every save so the first write works even before the config
    // directory exists.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the previous file in place.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        Console::log(QString("User defaults could not be saved: %1").arg(file.errorString()));
        return;
    }
    file.write(PropertyList::write(m_values));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.commit())
        Console::log(QString("User defaults could not be saved: %1").arg(file.errorString()));
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    return m_values.value(key);
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    // An invalid or null value acts as removal, so setObject(QVariant(), key) deletes the key.
    if (!value.isValid() || value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    m_values.insert(key, PropertyList::normalized(value));
    save();
}

void UserDefaults::setBool(bool value, const QString& key)
{
    m_values.insert(key, QVariant(value));
    save();
}

void UserDefaults::setInteger(qint64 value, const QString& key)
{
    m_values.insert(key, QVariant::fromValue<qlonglong>(value));
    save();
}

void UserDefaults::setDouble(double value, const QString& key)
{
    m_values.insert(key, QVariant(value));
    save();
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    // Saves only when something was removed, so removing an absent key does not touch the file.
    if (m_values.remove(key) > 0)
        save();
}

void UserDefaults::removeAll()
{
    m_values.clear();
    save();
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (isNumber(v))
        return v.toLongLong();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // Text is tried as an integer first so large values keep full precision, then as a
        // floating number truncated toward zero by the cast; " 3.9 " gives 3 and "abc" gives 0.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? qint64(d) : 0;
    }
    return 0;
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        // "yes" or "true" in any case and with surrounding spaces is true; otherwise only nonzero
        // integer text is, so "2" is true but "no", "1.5" and "" are false.
        if (s == "yes" || s == "true")
            return true;
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        return ok && n != 0;
    }
    return false;
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    // A flag reads as an empty string rather than as "true".
    if (isNumber(v) && v.typeId() != QMetaType::Bool)
        return v.toString();
    return {};
}
