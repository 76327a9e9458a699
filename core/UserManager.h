#pragma once

#include <QString>
#include <memory>
#include <optional>

#include <nlohmann/json_fwd.hpp>

// A stored user record, read from JSON. Text fields take a number's or a
// flag's text form; a missing field or null gives the empty text.
class User {
public:
    explicit User(const nlohmann::json& json);

    QString age;
    QString email;
    QString gender;
    QString id;
    bool isRegister = false;
    QString mobile;
    QString name;
    QString paymentID;
    QString role;
    QString status;
    QString token;
    QString userID;
    QString userJson; // the whole object, pretty-printed
};

// The sign-in state read from the store at launch.
class UserManager {
public:
    enum class AuthenticationState { signedIn, signedOut };

    UserManager();

    void loadStoredUser(const QString& id);

    AuthenticationState authenticationState = AuthenticationState::signedOut;
    std::shared_ptr<User> user;
    std::optional<QString> userId;
};
