/*
 * Keeps remote configuration values: defaults come from a bundled property list, and the active
 * values come from the last successful fetch and are saved with its time in a state file, so they
 * survive a restart. fetchAndActivate skips the fetch while the minimum fetch interval has not
 * passed; otherwise it calls the virtual fetchFromService and, on success, replaces the whole
 * active set. RemoteConfigRest fetches with one bounded HTTP GET and turns the answer's "entries"
 * into text values. RemoteConfigDouble answers from values set beforehand. configValue looks in
 * the active set first, then in the defaults.
 */
#include "platform/services/RemoteConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include "platform/base/AppConfig.h"
#include "platform/base/AppPaths.h"
#include "platform/base/MainQueue.h"
#include "platform/net/BoundedReply.h"
#include "platform/storage/PropertyList.h"

// Numbers count as true when they are nonzero. Text is trimmed and lowercased first, so " Yes "
// becomes "yes" and is true, while "no", "0" or "" are false. Any other kind, including an invalid
// value, is false.
bool RemoteConfigValue::boolValue() const
{
    switch (m_value.typeId()) {
    case QMetaType::Bool:
        return m_value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return m_value.toDouble() != 0;
    case QMetaType::QString: {
        const QString text = m_value.toString().trimmed().toLower();
        return text == u"1" || text == u"true" || text == u"t" || text == u"yes" || text == u"y" || text == u"on";
    }
    default:
        return false;
    }
}

QString RemoteConfigValue::stringValue() const
{
    // A Bool is written as "true" or "false", the same words boolValue reads back as true and
    // false.
    if (m_value.typeId() == QMetaType::Bool)
        return m_value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return m_value.toString();
}

namespace {
// Keys in the state file's top-level dictionary, shared by loadState and saveState.
const QString activeEntry = QStringLiteral("activated");
const QString lastFetchEntry = QStringLiteral("lastFetchTime");

std::shared_ptr<RemoteConfig>& sharedHolder()
{
    // Never freed: the client lives as long as the process, and its network
    // objects must not be torn down after the application object.
    static auto* holder = new std::shared_ptr<RemoteConfig>();
    return *holder;
}
} // namespace

RemoteConfig::RemoteConfig(QString stateFile, QObject* parent)
    : QObject(parent)
    , m_stateFile(std::move(stateFile))
{
    loadState();
}

RemoteConfig::~RemoteConfig() = default;

std::shared_ptr<RemoteConfig> RemoteConfig::shared()
{
    auto& holder = sharedHolder();
    // The client is created from AppConfig on first use only. A client given to setShared is kept,
    // and setShared(nullptr) makes the next call create a new one.
    if (!holder)
        holder = create(AppConfig::current());
    return holder;
}

void RemoteConfig::setShared(std::shared_ptr<RemoteConfig> client)
{
    sharedHolder() = std::move(client);
}

std::shared_ptr<RemoteConfig> RemoteConfig::create(const AppConfig& config)
{
    return std::make_shared<RemoteConfigRest>(QUrl(config.remoteConfigUrl.trimmed()),
                                              AppPaths::dataDir() + "/RemoteConfig.plist");
}

bool RemoteConfig::setDefaultsFromPlist(const QString& name)
{
    // A resource that is missing, unreadable or whose root is not a dictionary returns false and
    // leaves the earlier defaults in place.
    QFile file(":/" + name + ".plist");
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto root = PropertyList::read(file.readAll());
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return false;
    m_defaults = root->toMap();
    return true;
}

void RemoteConfig::fetchAndActivate(FetchAndActivateCompletion completion)
{
    const QDateTime now = MainQueue::now();
    // The msecsTo(now) >= 0 test stops a last fetch time in the future, after the clock is set
    // back, from blocking fetches. For example, with an interval of 3600 and a fetch 10 minutes
    // ago, 600000 < 3600000, so no fetch happens. An interval of 0 or an invalid time always
    // fetches.
    if (m_lastFetchTime.isValid() && m_settings.minimumFetchInterval > 0 && m_lastFetchTime.msecsTo(now) >= 0
        && m_lastFetchTime.msecsTo(now) < qint64(m_settings.minimumFetchInterval * 1000)) {
        // The values of the last fetch are already the active ones.
        MainQueue::async(this, [completion] {
            if (completion)
                completion(RemoteConfigFetchAndActivateStatus::successUsingPreFetchedData, std::nullopt);
        });
        return;
    }

    fetchFromService(m_settings.fetchTimeout,
                     [this, completion](const std::optional<QVariantMap>& values, const QString& error) {
                         // On failure the active values and the last fetch time stay as they are,
                         // so a failed fetch does not start the interval.
                         if (!values) {
                             if (completion)
                                 completion(RemoteConfigFetchAndActivateStatus::error, error);
                             return;
                         }
                         // The fetched set replaces the active one: a key the
                         // service no longer holds falls back to its default.
                         m_active = *values;
                         m_lastFetchTime = MainQueue::now();
                         // Saved at once, so a restart keeps both the values and the throttle.
                         saveState();
                         if (completion)
                             completion(RemoteConfigFetchAndActivateStatus::successFetchedFromRemote, std::nullopt);
                     });
}

RemoteConfigValue RemoteConfig::configValue(const QString& key) const
{
    if (auto it = m_active.constFind(key); it != m_active.cend())
        return RemoteConfigValue(*it, RemoteConfigSource::Remote);
    if (auto it = m_defaults.constFind(key); it != m_defaults.cend())
        return RemoteConfigValue(*it, RemoteConfigSource::Default);
    // A default-constructed value when neither set holds the key.
    return RemoteConfigValue();
}

void RemoteConfig::loadState()
{
    // Called from the constructor. A missing or malformed file leaves the active set empty and the
    // time invalid, so the first fetch is not throttled. Each entry is checked on its own.
    if (m_stateFile.isEmpty())
        return;
    QFile file(m_stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const auto root = PropertyList::read(file.readAll());
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap state = root->toMap();
    if (state.value(activeEntry).typeId() == QMetaType::QVariantMap)
        m_active = state.value(activeEntry).toMap();
    if (state.value(lastFetchEntry).typeId() == QMetaType::QDateTime)
        m_lastFetchTime = state.value(lastFetchEntry).toDateTime();
}

void RemoteConfig::saveState() const
{
    if (m_stateFile.isEmpty())
        return;
    // The directory is created first. QSaveFile replaces the file only on commit, so a failed
    // write leaves the old state intact. The time is stored in UTC.
    QDir().mkpath(QFileInfo(m_stateFile).absolutePath());
    QSaveFile file(m_stateFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(PropertyList::write(QVariantMap{{activeEntry, m_active}, {lastFetchEntry, m_lastFetchTime.toUTC()}}));
    file.commit();
}

RemoteConfigRest::RemoteConfigRest(QUrl endpoint, QString stateFile, QObject* parent)
    : RemoteConfig(std::move(stateFile), parent)
    , m_endpoint(std::move(endpoint))
    , m_network(new QNetworkAccessManager(this))
{
    // The address may carry an access token in its query.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

std::optional<QVariantMap> RemoteConfigRest::decodeEntries(const QByteArray& body, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<QVariantMap> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // parseJsonObject fills in error itself, so this returns directly instead of calling fail.
    const std::optional<QJsonObject> parsed = NetworkLimits::parseJsonObject(body, error);
    if (!parsed)
        return std::nullopt;
    const QJsonValue entries = parsed->value("entries");
    // An answer with no "entries" is a success with an empty set, so every key falls back to its
    // default.
    if (entries.isUndefined())
        return QVariantMap();
    if (!entries.isObject())
        return fail(QStringLiteral("\"entries\" is not an object"));

    QVariantMap values;
    const QJsonObject object = entries.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue v = it.value();
        // Values are kept as text: true becomes "true" and the number 12 becomes "12". An array,
        // object or null fails the whole answer, not just that key.
        if (v.isString())
            values.insert(it.key(), v.toString());
        else if (v.isBool())
            values.insert(it.key(), v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else if (v.isDouble())
            values.insert(it.key(), v.toVariant().toString());
        else
            return fail(QStringLiteral("the value of \"%1\" is not text").arg(it.key()));
    }
    return values;
}

void RemoteConfigRest::fetchFromService(double timeoutSeconds, FetchCompletion completion)
{
    // Only http and https addresses are fetched. An empty or invalid address reports an error, and
    // the defaults stay in force.
    if (!m_endpoint.isValid() || m_endpoint.isEmpty()
        || (m_endpoint.scheme() != u"https" && m_endpoint.scheme() != u"http")) {
        // Nothing configured: the defaults stand, and there is nothing to tell.
        MainQueue::async(
            this, [completion] { completion(std::nullopt, QStringLiteral("No remote configuration address is set")); });
        return;
    }

    QNetworkRequest request(m_endpoint);
    request.setRawHeader("Accept", "application/json");
    BoundedReply::prepare(request, timeoutSeconds);
    QNetworkReply* reply = m_network->get(request);
    // The answer is limited to remoteConfigAnswerBytes and to the timeout.
    BoundedReply::watch(reply, {NetworkLimits::remoteConfigAnswerBytes, timeoutSeconds}, this,
                        [completion](const BoundedAnswer& answer) {
                            if (!answer.answered()) {
                                completion(std::nullopt, answer.error);
                                return;
                            }
                            // Any status outside 2xx is refused before the body is read.
                            if (answer.httpStatus < 200 || answer.httpStatus > 299) {
                                completion(std::nullopt, QStringLiteral("HTTP %1").arg(answer.httpStatus));
                                return;
                            }
                            QString why;
                            auto values = decodeEntries(answer.body, &why);
                            // why stays empty when decoding succeeds.
                            completion(values, why);
                        });
}

void RemoteConfigDouble::setRemoteValues(const QVariantMap& values)
{
    // The next fetch delivers these values; setFetchError does the opposite and clears the values
    // so that fetch fails.
    m_values = values;
    m_error.clear();
}

void RemoteConfigDouble::setFetchError(const QString& error)
{
    m_values.reset();
    m_error = error;
}

void RemoteConfigDouble::fetchFromService(double, FetchCompletion completion)
{
    // The timeout is ignored. The values and error are captured now, so a later setter does not
    // change an answer already queued.
    ++m_fetchCount;
    MainQueue::async(this, [values = m_values, error = m_error, completion] { completion(values, error); });
}
