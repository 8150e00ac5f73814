#pragma once
// The studio's account server client: registers this device, logs in with an e-mail and a
// mailed code, and keeps a per-device user record on the server. Each operation sends one
// request and raises its event when the answer is one it expects; nothing retries.
//
// Every request is a POST form (deviceid first, then the given values, then arabic) with
// nothing in the query: the device id, e-mail address and login code then reach no log on the
// way, and no balancer sends a request that changes state twice. The server still takes the
// older query form.
//
// Base address: the "account_server_url" setting (the configuration document's host).

#include <optional>
#include <string>

#include "platform/component.h"
#include "platform/event.h"
#include "platform/routine.h"
#include "platform/url.h"

namespace Tessary::Glyphfall {

class UserHelper : public Component {
public:
    // The record carries no members: written as JSON it is an empty object.
    struct UserData {
        friend bool operator==(const UserData&, const UserData&) = default;
    };

    Event<> OnDataLoaded, OnRegistered, OnSaved, OnLoggedIn;
    std::optional<UserData> UserDatas;
    std::string baseUrl;  // ends in "/"

    Routine Register(std::string email);
    Routine Login(std::string email, std::string code);
    Routine SaveUserData();
    Routine LoadUserData();

    // The query of a request: deviceid first, then the given values, then arabic.
    static std::string Query(const std::string& deviceId, const std::string& email, const std::string& code,
                             bool withArabic);

    // The same values as the form fields of a request, in that order.
    static UrlFields Fields(const std::string& deviceId, const std::string& email, const std::string& code,
                            bool withArabic);

    void Awake() override;

private:
    std::string Address(const char* endpoint) const;
};

}  // namespace Tessary::Glyphfall
