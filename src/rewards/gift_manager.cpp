#include "rewards/gift_manager.h"

#include <charconv>
#include <cstdint>

#include "platform/log.h"
#include "platform/settings.h"
#include "platform/scene.h"
#include "platform/url.h"
#include "platform/web_request.h"
#include "state/game_manager.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

int GiftManager::ReadAmount(std::string_view body) {
    const size_t colon = body.find(':');
    if (colon == std::string_view::npos) return 0;
    std::string_view piece = body.substr(colon + 1);
    piece = piece.substr(0, piece.find(':'));
    std::string kept;
    for (char c : piece)
        if (c != '"' && c != '}') kept.push_back(c);
    std::string_view number = Trim(kept);
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    std::int32_t amount = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), amount);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) return 0;
    return amount;
}

void GiftManager::Start() {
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
    StartRoutine(CheckRoutine(code));
}

Routine GiftManager::CheckRoutine(std::string code) {
    WebRequest request = WebRequest::Get(GiftApiUrl + Url::Encode(code));
    request.SetHeader("Cache-Control", "max-age=0, no-cache, no-store");
    request.SetHeader("Pragma", "no-cache");
    request.SetTimeout(timeoutSeconds);
    request.Send();
    co_await request;
    checking = false;
    if (!request.Succeeded()) {
        Log::Warning("[GiftManager] The gift check failed: {}", request.Error().empty() ? ToString(request.Result())
                                                                                          : request.Error());
        OnGiftConsumed();
        co_return;
    }
    const std::string_view body = request.Text();
    const int amount = body.empty() ? 0 : ReadAmount(body);
    // No code pays more than the game could give (a setting): a bigger answer is a wrong one.
    const int limit = Settings::Global().GetInt("gift_code_coins_limit", 10000);
    if (amount > limit) {
        Log::Error("[GiftManager] The gift answer's {} coins are above the limit of {}; nothing credited", amount, limit);
        OnGiftConsumed();
        co_return;
    }
    if (amount <= 0) OnGiftConsumed();
    else OnGiftReady(amount);
}

void GiftManager::OnGiftReady(int amount) {
    if (GameManager* game = GameManager::InstanceOrNull()) game->AddCoins(amount, true);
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
