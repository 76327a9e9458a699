/*
 * Tests two things: how UserManager picks its signed-in state and user from the stored id and user
 * JSON when it is constructed, and how User turns JSON numbers, nulls and flags into text fields.
 * Each startup case writes its values into UserDefaults under a fresh TempHome before it builds
 * the manager.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/DefaultsKey.h"
#include "core/UserManager.h"
#include "platform/storage/UserDefaults.h"
#include "support/TempHome.h"

namespace {

// One startup scenario: an engaged optional is written under its key before the manager exists,
// and nullopt leaves that key unset; state and hasUser are the expectations.
struct UserCase {
    const char* name;
    std::optional<QString> storedId;
    std::optional<QString> storedJson;
    UserManager::AuthenticationState state;
    bool hasUser;
};

TEST(UserManagerTest, StartUpStates)
{
    using S = UserManager::AuthenticationState;
    // Any non-empty id signs in, but a user is built only from a stored JSON object that parses
    // and whose id equals the stored id; the number 42 matches the text "42", and an empty id
    // stays signed out.
    const UserCase cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, S::signedOut, false},
        {"empty id", QString(""), QString(R"({"id":""})"), S::signedOut, false},
        {"id without record", QString("42"), std::nullopt, S::signedIn, false},
        {"record of another user", QString("42"), QString(R"({"id":"7"})"), S::signedIn, false},
        {"record that is not JSON", QString("42"), QString("{oops"), S::signedIn, false},
        {"matching record", QString("42"), QString(R"({"id":"42","name":"Ann"})"), S::signedIn, true},
        {"numeric id matches its text", QString("42"), QString(R"({"id":42})"), S::signedIn, true},
    };
    for (const UserCase& c : cases) {
        // A new TempHome is made for each case, before any key is written, and it ends with the
        // loop body.
        TempHome home;
        if (c.storedId)
            UserDefaults::standard().setObject(*c.storedId, keyText(DefaultsKey::KUSERID));
        if (c.storedJson)
            UserDefaults::standard().setObject(*c.storedJson, keyText(DefaultsKey::KUSERMODELJSON));
        // Built only after both keys are written, and checked with no further call, so its state
        // comes from construction alone.
        UserManager manager;
        EXPECT_EQ(manager.authenticationState, c.state) << c.name;
        EXPECT_EQ(manager.user != nullptr, c.hasUser) << c.name;
        EXPECT_EQ(manager.userId.has_value(), c.hasUser) << c.name;
    }
}

TEST(UserTest, FieldsTakeTextFormsOfNumbersAndFlags)
{
    // A null email and a missing gender both come back as "". The numbers 31 and 9 become "31" and
    // "9", false becomes "false", and isRegister keeps its boolean.
    const auto json = nlohmann::json::parse(
        R"({"age":31,"email":null,"id":"u1","isRegister":true,"payment_id":"p","user_id":9,"status":false})");
    User user(json);
    EXPECT_EQ(user.age, "31");
    EXPECT_EQ(user.email, "");
    EXPECT_EQ(user.gender, "");
    EXPECT_TRUE(user.isRegister);
    EXPECT_EQ(user.paymentID, "p");
    EXPECT_EQ(user.userID, "9");
    EXPECT_EQ(user.status, "false");
    // userJson holds the object re-serialized with four-space indentation; "age" is its first key.
    EXPECT_TRUE(user.userJson.contains("\n    \"age\": 31"));
}

} // namespace
