/*
 * Talks to the account server through coroutines that all take the same path: build the form
 * fields, post them, suspend until the answer, then check it and raise an event. A failed request
 * is logged and ends the routine without an event. Login and LoadUserData also replace the record
 * held in UserDatas, and do so before their event, so handlers can read it. Awake has to settle
 * the base address before the first request.
 */
#include "online/user_helper.h"

#include "lang/language_manager.h"
#include "platform/application.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/url.h"
#include "platform/web_request.h"

namespace Tessary::Glyphfall {

namespace {
// Reads a user record; the record has no members, so any JSON object is one.
std::optional<UserHelper::UserData> ReadRecord(std::string_view body, std::string* error) {
    // A null error pointer means the caller does not want the reason. Valid JSON that is not an
    // object, such as an array, is refused too.
    auto parsed = JsonReader::Parse(body);
    if (!parsed || !parsed.document->IsObject()) {
        if (error) *error = parsed ? "not a JSON object" : parsed.error;
        return std::nullopt;
    }
    return UserHelper::UserData{};
}
}  // namespace

void UserHelper::Awake() {
    // An address set before Awake wins over the setting.
    if (baseUrl.empty()) baseUrl = Settings::Global().GetString("account_server_url", "");
    // Address joins base and endpoint directly, so the slash must be there. An empty base stays
    // empty.
    if (!baseUrl.empty() && baseUrl.back() != '/') baseUrl += '/';
}

std::string UserHelper::Query(const std::string& deviceId, const std::string& email, const std::string& code,
                              bool withArabic) {
    // Values are escaped here because they go straight into a query string; Fields takes them
    // unescaped.
    std::string query = "?deviceid=" + Url::Encode(deviceId);
    if (!email.empty()) query += "&email=" + Url::Encode(email);
    if (!code.empty()) query += "&code=" + Url::Encode(code);
    // "False" is sent for Persian and "True" for any other language.
    if (withArabic) query += std::string("&arabic=") + (LanguageManager::IsPersian() ? "False" : "True");
    return query;
}

UrlFields UserHelper::Fields(const std::string& deviceId, const std::string& email, const std::string& code,
                             bool withArabic) {
    UrlFields fields = {{"deviceid", deviceId}};
    if (!email.empty()) fields.emplace_back("email", email);
    if (!code.empty()) fields.emplace_back("code", code);
    if (withArabic) fields.emplace_back("arabic", LanguageManager::IsPersian() ? "False" : "True");
    return fields;
}

std::string UserHelper::Address(const char* endpoint) const { return baseUrl + endpoint; }

// The e-mail is taken by value so that the coroutine frame owns it while the routine is suspended.
Routine UserHelper::Register(std::string email) {
    WebRequest request = WebRequest::Post(Address("register.php"), Fields(Application::DeviceId(), email, "", true));
    request.Send();
    co_await request;
    if (!request.Succeeded()) {
        Log::Warning("[UserHelper] register.php failed: {}", request.Error());
        co_return;
    }
    // Any successful request counts as registered; the body is not looked at.
    OnRegistered.Invoke();
}

Routine UserHelper::Login(std::string email, std::string code) {
    WebRequest request = WebRequest::Post(Address("login.php"), Fields(Application::DeviceId(), email, code, true));
    request.Send();
    co_await request;
    if (!request.Succeeded()) {
        Log::Warning("[UserHelper] login.php failed: {}", request.Error());
        co_return;
    }
    const std::string_view body = request.Text();
    // These plain-word answers mean no login took place, so the routine ends without an event and
    // UserDatas keeps its value.
    if (body == "emailed" || body == "anon" || body == "user_not_found") co_return;
    // No error text is asked for, so an unreadable answer ends the login silently.
    auto record = ReadRecord(body, nullptr);
    if (!record) co_return;
    UserDatas = *record;
    OnLoggedIn.Invoke();
}

Routine UserHelper::SaveUserData() {
    // The record has no members.
    const std::string data = "{}";
    UrlFields fields = Fields(Application::DeviceId(), "", "", false);
    fields.emplace_back("data", data);
    WebRequest request = WebRequest::Post(Address("saveuserdata.php"), fields);
    request.Send();
    co_await request;
    if (!request.Succeeded()) {
        Log::Warning("[UserHelper] saveuserdata.php failed: {}", request.Error());
        co_return;
    }
    // The body must be exactly "done"; any other answer raises no event and logs nothing.
    if (request.Text() == "done") OnSaved.Invoke();
}

Routine UserHelper::LoadUserData() {
    WebRequest request = WebRequest::Post(Address("loaduser.php"), Fields(Application::DeviceId(), "", "", false));
    request.Send();
    co_await request;
    if (!request.Succeeded()) {
        Log::Warning("[UserHelper] loaduser.php failed: {}", request.Error());
        // A failed request drops the record held, whereas an unreadable answer further down leaves
        // it in place.
        UserDatas.reset();
        co_return;
    }
    std::string error;
    auto record = ReadRecord(request.Text(), &error);
    if (!record) {
        Log::Error("[UserHelper] " + error);
        co_return;
    }
    UserDatas = *record;
    OnDataLoaded.Invoke();
}

}  // namespace Tessary::Glyphfall
