#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The app's small persistent key-value store. Each value keeps its kind
// across restarts (a flag and a number stay apart). Every write is saved at
// once, atomically, to a property-list file readable by the user only.
class UserDefaults {
public:
    // The store in the app's settings folder.
    static UserDefaults& standard();
    // Tests: point the standard store at another file (reloads it).
    static void resetStandard(const QString& filePath);

    explicit UserDefaults(QString filePath);

    QVariant objectForKey(const QString& key) const;
    bool hasValue(const QString& key) const { return m_values.contains(key); }

    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);
    void removeObjectForKey(const QString& key);
    void removeAll();

    // The store's own lenient readers: a number or a numeric text gives its
    // value, anything else 0 / false.
    qint64 integerForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;

    QVariantMap dictionaryRepresentation() const { return m_values; }
    QString filePath() const { return m_filePath; }

    // Re-reads the file (what a restart of the app would see).
    void reload();

private:
    void load();
    void save() const;

    QString m_filePath;
    QVariantMap m_values;
};
