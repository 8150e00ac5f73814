#include "rewards/gift_manager.h"

#include <charconv>
#include <cstdint>

#include "platform/application.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/scene.h"
#include "platform/url.h"
#include "platform/web_request.h"
#include "rewards/pending_redeem.h"
#include "state/game_manager.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {

namespace {

// A fixed list of ASCII blanks, so the bytes of multi-byte UTF-8 characters do not count as space
// and no negative char reaches a library call.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, which must outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

PendingRedeem Pending() { return PendingRedeem(GiftManager::kPendingKey); }

int Balance() {
    const GameManager* game = GameManager::InstanceOrNull();
    return game ? game->CoinsWithoutGift() : 0;
}

void Credit(int amount) {
    if (GameManager* game = GameManager::InstanceOrNull()) game->AddCoins(amount, true);
}

}  // namespace

std::string GiftManager::PostUrl(const std::string& giftApiUrl) {
    std::string url = giftApiUrl;
    if (url.ends_with("gid=")) url.resize(url.size() - 4);
    if (!url.empty() && (url.back() == '?' || url.back() == '&')) url.pop_back();
    return url;
}

int GiftManager::ReadAmount(std::string_view body) {
    const size_t colon = body.find(':');
    if (colon == std::string_view::npos) return 0;
    std::string_view piece = body.substr(colon + 1);
    // Cuts at a second colon if there is one. {"coins":"50"} leaves 50 once quotes and brace are
    // dropped, while {"a":5,"b":6} leaves 5,b and is rejected below.
    piece = piece.substr(0, piece.find(':'));
    std::string kept;
    for (char c : piece)
        if (c != '"' && c != '}') kept.push_back(c);
    std::string_view number = Trim(kept);
    // std::from_chars does not accept a leading plus sign, so it is removed here.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    std::int32_t amount = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), amount);
    // The whole text must be consumed, so trailing characters give 0 rather than a partial number.
    // A negative amount is returned as it is, and CheckRoutine turns it away.
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) return 0;
    return amount;
}

void GiftManager::Start() {
    // A code whose answer was lost when the game stopped: its credit is finished, or the same
    // request is sent again and the server answers it as it did the first time.
    if (auto left = Pending().Recover(Balance, Credit)) {
        checking = true;
        SetButton(false);
        StartRoutine(CheckRoutine(left->code, false));
    }
    // A late answer may have shown the error while the popup was closed: each opening starts clean.
    if (PopupManager* popups = PopupManager::InstanceOrNull())
        popupShown = popups->OnPopupShow.Subscribe([this](Popup* popup) {
            if (popup && popup == GetCoinsPopup.get())
                if (Object* error = ErrorText.get(); error && !checking) error->SetActive(false);
        });
}

void GiftManager::SetButton(bool interactable) {
    if (Button* button = CheckBtn.get()) button->interactable = interactable;
}

void GiftManager::CheckGift() {
    if (checking) return;
    SetButton(false);
    const std::string code = GiftCode ? GiftCode->text() : std::string();
    bool blank = true;
    for (char c : code) blank = blank && IsSpace(c);
    if (blank) {
        OnGiftConsumed();
        return;
    }
    if (Object* error = ErrorText.get()) error->SetActive(false);
    checking = true;
    StartRoutine(CheckRoutine(code, true));
}

Routine GiftManager::CheckRoutine(std::string code, bool typed) {
    // An older code still waiting for its answer goes first, so its coins are not lost.
    if (auto older = Pending().Load(); typed && older && older->code != code && !older->answered) {
        const PendingRedeem::Entry entry = *older;
        co_await SendRoutine(entry, false);
    }
    co_await SendRoutine(Pending().Begin(code), typed);
    checking = false;
}

Routine GiftManager::SendRoutine(PendingRedeem::Entry entry, bool typed) {
    // A POST form: the code stays out of every log on the way, and no balancer sends it twice.
    WebRequest request =
        WebRequest::Post(PostUrl(GiftApiUrl), {{"gid", entry.code}, {"deviceid", Application::DeviceId()}});
    request.SetHeader("Cache-Control", "max-age=0, no-cache, no-store");
    request.SetHeader("Pragma", "no-cache");
    request.SetHeader("X-Request-Id", entry.requestId);
    request.SetTimeout(timeoutSeconds);
    request.Send();
    co_await request;
    if (!request.Succeeded()) {
        Log::Warning("[GiftManager] The gift check failed: {}", request.Error().empty() ? ToString(request.Result())
                                                                                          : request.Error());
        // An answer from the server settles the code; without one (or a 5xx) it may have
        // counted the use, so the request is kept and sent again.
        const long status = request.ResponseCode();
        if (status >= 400 && status < 500) Pending().Clear();
        if (typed) OnGiftConsumed();
        else SetButton(true);
        co_return;
    }
    const std::string_view body = request.Text();
    const int amount = body.empty() ? 0 : ReadAmount(body);
    // No code pays more than the game could give (a setting): a bigger answer is a wrong one.
    const int limit = Settings::Global().GetInt("gift_code_coins_limit", 10000);
    if (amount > limit) {
        Log::Error("[GiftManager] The gift answer's {} coins are above the limit of {}; nothing credited", amount, limit);
        Pending().Clear();
        if (typed) OnGiftConsumed();
        else SetButton(true);
        co_return;
    }
    Pending().Settle(std::max(amount, 0), Balance, Credit);
    if (amount > 0) Granted(amount);
    else if (typed) OnGiftConsumed();
    else SetButton(true);
}

void GiftManager::OnGiftReady(int amount) {
    Credit(amount);
    Granted(amount);
}

void GiftManager::Granted(int amount) {
    if (PopupManager* popups = PopupManager::InstanceOrNull()) popups->Show(kGrantedPopup, {amount});
    if (InputField* field = GiftCode.get()) field->SetText("");
    SetButton(true);
    OnGifted.Invoke();
}

void GiftManager::OnGiftConsumed() {
    SetButton(true);
    if (Object* error = ErrorText.get()) error->SetActive(true);
}

void GiftManager::OnClose() {
    if (Object* error = ErrorText.get()) error->SetActive(false);
    if (Popup* popup = GetCoinsPopup.get()) popup->Hide(true);
}

}  // namespace Tessary::Glyphfall
