/*
 * Chooses and holds the process's document database client and turns plain JSON into field values.
 * defaultDatabase() builds the shared handle lazily from AppConfig::current() through create(),
 * which picks the bundled catalogue or the REST client by the configured cloud project.
 * setDefaultDatabase() replaces or clears that one holder. fromJson() keeps JSON kinds apart, so
 * numbers never arrive as text.
 */
#include "platform/services/DocumentDatabase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "platform/base/AppConfig.h"
#include "platform/services/DocumentDatabaseEmbedded.h"
#include "platform/services/DocumentDatabaseRest.h"

DocumentDatabase::~DocumentDatabase() = default;

namespace {
// Held on the heap and never freed: the handle lives as long as the process,
// and its network objects must not be torn down after the application object.
std::shared_ptr<DocumentDatabase>& defaultHolder()
{
    static auto* holder = new std::shared_ptr<DocumentDatabase>();
    return *holder;
}
} // namespace

std::shared_ptr<DocumentDatabase> DocumentDatabase::defaultDatabase()
{
    auto& holder = defaultHolder();
    // Built only while the holder is empty, so after setDefaultDatabase(nullptr) the next call
    // makes a new handle from the settings then in force.
    if (!holder)
        holder = create(AppConfig::current());
    return holder;
}

void DocumentDatabase::setDefaultDatabase(std::shared_ptr<DocumentDatabase> database)
{
    defaultHolder() = std::move(database);
}

std::shared_ptr<DocumentDatabase> DocumentDatabase::create(const AppConfig& config)
{
    // A project id of only spaces counts as none and gives the embedded catalogue.
    if (config.cloudProjectId.trimmed().isEmpty())
        return std::make_shared<DocumentDatabaseEmbedded>();

    DocumentDatabaseRest::Options options;
    options.projectId = config.cloudProjectId.trimmed();
    options.apiKey = config.cloudApiKey.trimmed();
    // An empty or blank base address leaves the Options default in place.
    if (!config.cloudBaseUrl.trimmed().isEmpty())
        options.baseUrl = QUrl(config.cloudBaseUrl.trimmed());
    return std::make_shared<DocumentDatabaseRest>(options);
}

namespace DocumentValues {

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

bool isNull(const QVariant& value)
{
    return value.typeId() == QMetaType::Nullptr;
}

QVariant null()
{
    return QVariant::fromValue(nullptr);
}

QVariant fromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return null();
    case QJsonValue::Bool:
        return QVariant(value.toBool());
    case QJsonValue::Double: {
        // Qt keeps a number written without a fraction that fits 64 bits as
        // an integer; everything else is a double.
        const QVariant v = value.toVariant();
        // For example, 42 comes back as the qlonglong 42 and 42.5 as the double 42.5.
        if (v.typeId() == QMetaType::LongLong)
            return QVariant::fromValue<qlonglong>(v.toLongLong());
        return QVariant(value.toDouble());
    }
    case QJsonValue::String:
        return QVariant(value.toString());
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = value.toArray();
        list.reserve(array.size());
        for (const QJsonValue& item : array)
            list.append(fromJson(item));
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    // Undefined has no field value and yields an invalid QVariant, the same as a missing field.
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

} // namespace DocumentValues
