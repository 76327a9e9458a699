/*
 * Builds a User from a stored JSON record and restores the sign-in state from user defaults at
 * construction. The constructor reads the stored user id; loadStoredUser marks the state signed
 * in, parses the stored record without exceptions, and keeps it only when its id text matches.
 */
#include "core/UserManager.h"

#include <nlohmann/json.hpp>

#include "core/DefaultsKey.h"
#include "platform/storage/UserDefaults.h"

namespace {
// Non-text values get their text form, e.g. 42 gives "42", true gives "true"; arrays, objects and
// a non-object input give empty text.
QString textValue(const nlohmann::json& json, const char* field)
{
    if (!json.is_object())
        return {};
    const auto it = json.find(field);
    if (it == json.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_boolean())
        return it->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    if (it->is_number_unsigned())
        return QString::number(it->get<quint64>());
    if (it->is_number_float())
        return QString::fromStdString(it->dump());
    return {};
}

bool flagValue(const nlohmann::json& json, const char* field)
{
    if (!json.is_object())
        return false;
    const auto it = json.find(field);
    if (it == json.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() != 0;
    if (it->is_string()) {
        // Trimmed and lowercased first, so " Yes " and "TRUE" are both true; any other string is
        // false.
        const QString s = QString::fromStdString(it->get<std::string>()).trimmed().toLower();
        return s == "true" || s == "yes" || s == "1";
    }
    return false;
}
} // namespace

User::User(const nlohmann::json& json)
    : age(textValue(json, "age"))
    , email(textValue(json, "email"))
    , gender(textValue(json, "gender"))
    , id(textValue(json, "id"))
    , isRegister(flagValue(json, "isRegister"))
    , mobile(textValue(json, "mobile"))
    , name(textValue(json, "name"))
    , paymentID(textValue(json, "payment_id"))
    , role(textValue(json, "role"))
    , status(textValue(json, "status"))
    , token(textValue(json, "token"))
    , userID(textValue(json, "user_id"))
{
    try {
        // dump throws on strings that are not valid UTF-8; the fields are already set then and
        // only userJson is left empty.
        userJson = QString::fromStdString(json.dump(4));
    } catch (const nlohmann::json::exception&) {
        userJson.clear();
    }
}

UserManager::UserManager()
{
    const std::optional<QString> id = UserDefaultsData::getString(DefaultsKey::KUSERID);
    if (!id || id->isEmpty())
        return;
    loadStoredUser(*id);
}

void UserManager::loadStoredUser(const QString& id)
{
    // Set before the record is checked, so signed in stays even when the record is missing or does
    // not match.
    authenticationState = AuthenticationState::signedIn;
    UserDefaults::standard().setObject(id, keyText(DefaultsKey::KUSERID));
    const std::optional<QString> text = UserDefaultsData::getString(DefaultsKey::KUSERMODELJSON);
    if (!text)
        return;
    // A parse error gives a discarded value; the User built from null has an empty id, which never
    // matches the non-empty id the constructor passes.
    const nlohmann::json json = nlohmann::json::parse(text->toStdString(), nullptr, false);
    auto candidate = std::make_shared<User>(json.is_discarded() ? nlohmann::json() : json);
    // A stored id of 42 as a number becomes "42" through textValue, so it matches a stored user id
    // of "42".
    if (candidate->id == id) {
        user = std::move(candidate);
        userId = id;
    }
}
