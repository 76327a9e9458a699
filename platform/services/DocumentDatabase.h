#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

struct AppConfig;
class QJsonValue;

// One document of a collection: its identifier and its whole field map.
// Field values keep the kind the database gave them:
//   text -> QString, integer -> qlonglong, double -> double, flag -> bool,
//   null -> a QVariant holding std::nullptr_t, timestamp -> QDateTime (UTC),
//   bytes -> QByteArray, map -> QVariantMap, array -> QVariantList,
//   reference -> QVariantMap {"referenceValue": path},
//   geographic point -> QVariantMap {"latitude": double, "longitude": double},
//   a kind the client does not know, or a damaged value ->
//   QVariantMap {"unreadableValue": its raw JSON}.
// So a number stays a number and never passes for text.
struct DocumentSnapshot {
    QVariantMap data;

    // The value of one field; an invalid QVariant when the field is missing.
    QVariant value(const QString& field) const { return data.value(field); }
};

// The documents of one read, in the database's order.
struct QuerySnapshot {
    QList<DocumentSnapshot> documents;
};

struct DocumentDatabaseError {
    QString description;
};

// A read-only client of the cloud document database: it reads all documents
// of a named collection once. No filters, ordering, limits, listeners or
// writes: the catalogue needs none of them.
class DocumentDatabase : public QObject {
    Q_OBJECT
public:
    // Normally exactly one of the two is present; a client may give neither.
    using GetDocumentsCompletion = std::function<void(const std::optional<QuerySnapshot>& answer,
                                                      const std::optional<DocumentDatabaseError>& error)>;

    using QObject::QObject;
    ~DocumentDatabase() override;

    // Starts the read and returns at once. The completion runs later, exactly
    // once, on the main thread (it is dropped only when the client itself is
    // destroyed first).
    virtual void getDocuments(const QString& collection, GetDocumentsCompletion completion) = 0;

    // The process's database handle, made on first use from the settings in
    // force (create() below) and kept for the life of the process.
    static std::shared_ptr<DocumentDatabase> defaultDatabase();
    // Start-up and tests: install another handle (nullptr: make it anew on next use).
    static void setDefaultDatabase(std::shared_ptr<DocumentDatabase> database);

    // The hosted database's REST interface when a cloud project is configured,
    // otherwise the catalogue bundled with the app.
    static std::shared_ptr<DocumentDatabase> create(const AppConfig& config);
};

// Helpers shared by the clients.
namespace DocumentValues {

// The value kinds of a field, as the catalogue tells them apart.
bool isText(const QVariant& value);
bool isNull(const QVariant& value);
QVariant null();

// A JSON value as a field value (integers that fit 64 bits stay integers,
// other numbers become doubles, null stays null).
QVariant fromJson(const QJsonValue& value);

} // namespace DocumentValues
