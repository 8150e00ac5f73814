/*
 * Decides at start whether a daily gift is due, and draws and pays one when the popup asks. The
 * single piece of lasting state is the day stamp: Awake restores it from the save or sets it to
 * today, Start compares it with the clock and opens the popup, and PickGift moves it to today
 * before paying. The stamp is kept as text and parsed to a calendar day whenever it is compared.
 * The settings' gift list and written UTC times are read by static helpers that need no instance.
 */
#include "rewards/daily_gift_manager.h"

#include <cstdio>

#include "platform/application.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "state/game_manager.h"
#include "state/save_manager.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {

namespace {

using namespace std::chrono;

// std::stoi would accept a leading blank or sign, so " 1" or "+1" inside a stamp is refused here
// first. Empty text counts as not digits.
bool AllDigits(const std::string& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

}  // namespace

std::string DailyGiftManager::DayStamp(system_clock::time_point moment) {
    // floor, unlike a plain duration_cast, rounds down for moments before 1970 too, so the day is
    // always the one containing the moment.
    const year_month_day date{floor<days>(moment)};
    char text[16];
    // Zero padding keeps the width fixed, which ReadDayStamp relies on: 5 March 2026 gives
    // 20260305, not 202635.
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::optional<sys_days> DailyGiftManager::ReadDayStamp(const std::string& stamp) {
    // With exactly eight digits the three std::stoi calls below can't throw or run past the end.
    if (stamp.size() != 8 || !AllDigits(stamp)) return std::nullopt;
    const year_month_day date{year{std::stoi(stamp.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(stamp.substr(4, 2)))},
                              day{static_cast<unsigned>(std::stoi(stamp.substr(6, 2)))}};
    // Digits alone don't make a date: 20260230 parses as 30 February and is refused here.
    if (!date.ok()) return std::nullopt;
    return sys_days{date};
}

std::optional<system_clock::time_point> DailyGiftManager::ReadUtcTime(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    // %n stores the characters consumed so far and isn't counted in the result, so 5 means no
    // seconds and 6 means seconds were read. "2026-12-18T23:59Z" leaves `used` at 16, and with
    // ":00" before the Z it becomes 19. If the seconds are malformed, `used` stays 16 and the
    // leftover ":xx" is refused below.
    const int read = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%n:%2d%n", &y, &mo, &d, &h, &mi, &used, &s, &used);
    if (read < 5) return std::nullopt;
    std::string rest = text.substr(static_cast<size_t>(used));
    if (rest == "Z") rest.clear();
    // The lower bounds matter because %2d also accepts a sign, as in "-5".
    if (!rest.empty() || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!date.ok()) return std::nullopt;
    return sys_days{date} + hours{h} + minutes{mi} + seconds{s};
}

std::vector<DailyGiftManager::GiftInfo> DailyGiftManager::GiftInfosFromSettings(const Settings& settings,
                                                                                const std::vector<std::string>& hintIds) {
    std::vector<GiftInfo> out;
    const JsonValue& list = settings.GetValue("daily_gifts");
    if (!list.IsNull() && !list.IsArray()) Log::Error("[DailyGiftManager] \"daily_gifts\" is not a list of gifts");
    for (const JsonValue& entry : list.Items()) {
        GiftInfo info;
        info.giftId = entry["id"].AsString();
        info.giftAmount = entry["amount"].AsInt(0);
        // The coin id is accepted even when `hintIds` is empty; the loop can only turn `known` on.
        bool known = info.giftId == kCoinGift;
        for (const std::string& id : hintIds) known = known || id == info.giftId;
        if (!known || info.giftAmount <= 0) {
            Log::Error("[DailyGiftManager] Gift {} left out: its id must be \"coin\" or a hint id and its amount above 0",
                       entry.ToString());
            continue;
        }
        const std::string image = entry["image"].AsString();
        if (!image.empty()) info.giftImage = Sprite::FromFile(image);
        out.push_back(std::move(info));
    }
    return out;
}

JsonValue DailyGiftManager::Save() const {
    return JsonValue::Object().Set("timestamp", JsonValue::String(lastGiftTimestamp));
}

// Returns false without touching lastGiftTimestamp, which leaves it to Awake to stamp today.
bool DailyGiftManager::LoadSave() {
    SaveManager* saves = SaveManager::InstanceOrNull();
    const JsonValue* record = saves ? saves->LoadSave(*this) : nullptr;
    if (!record) return false;
    const std::string stamp = (*record)["timestamp"].AsString();
    if (!ReadDayStamp(stamp)) {
        // Read as no record: today is stamped and the gift comes tomorrow, never at every start.
        Log::Warning("[DailyGiftManager] The saved day stamp \"{}\" is not a date; the next gift is due tomorrow", stamp);
        return false;
    }
    // A clock set back a little waits for the stamped day; a stamp further ahead than a day (a
    // start with the clock years off, an edited file) would hold the gift back until then.
    // Compared in days: a far stamp as a time in nanoseconds would overflow.
    if (*ReadDayStamp(stamp) > floor<days>(now()) + days{1}) {
        Log::Warning("[DailyGiftManager] The saved day stamp \"{}\" is more than a day ahead of the clock; read as "
                     "damaged, the next gift is due tomorrow",
                     stamp);
        return false;
    }
    // Reached only by a stamp that parses and is at most one day ahead: with the clock on 18
    // December 2026, 20261219 is kept and 20261220 is refused.
    lastGiftTimestamp = stamp;
    return true;
}

void DailyGiftManager::SetTimestamp() { lastGiftTimestamp = DayStamp(now()); }

bool DailyGiftManager::CheckTimestamp() const {
    const auto date = ReadDayStamp(lastGiftTimestamp);
    if (!date) return false;
    // The 24 hours run from the stamped day's midnight, not from the moment of the gift: one taken
    // at 23:50 on the 18th makes the next due ten minutes later, at 00:00 on the 19th.
    return now() - system_clock::time_point(*date) >= hours{24};
}

DailyGiftManager::GiftInfo DailyGiftManager::PickGift() {
    // Without this return, size() - 1 would wrap around to a huge upper bound. The caller gets a
    // gift with no id and amount 0, and the stamp stays as it was.
    if (giftInfos.empty()) {
        Log::Error("[DailyGiftManager] PickGift: the gift list is empty");
        return {};
    }
    std::uniform_int_distribution<size_t> pick(0, giftInfos.size() - 1);
    GiftInfo gift = giftInfos[pick(random)];
    // The stamp first: a coin gift saves it with the coins as one step, so a kill can't pay twice.
    SetTimestamp();
    GameManager* game = GameManager::InstanceOrNull();
    if (game && gift.giftId == kCoinGift) {
        game->AddCoins(gift.giftAmount, false);
        return gift;
    }
    if (game) game->AddHint(gift.giftId, gift.giftAmount);
    // Saved after both the stamp and the hints have changed, so one write holds the two together.
    if (SaveManager* saves = SaveManager::InstanceOrNull()) saves->SaveAll();
    return gift;
}

bool DailyGiftManager::Debug_ShowPopup() const { return Application::isDevelopmentBuild() && debugShowPopup; }

void DailyGiftManager::Awake() {
    if (SaveManager* saves = SaveManager::InstanceOrNull()) saves->Register(*this);
    // Either branch leaves a readable date behind, since LoadSave stores only stamps it could
    // parse.
    if (!LoadSave()) SetTimestamp();
    const auto date = ReadDayStamp(lastGiftTimestamp);
    if (date && now() < system_clock::time_point(*date))
        Log::Warning("[DailyGiftManager] The clock reads earlier than the last gift ({}); no gift until it passes that day",
                     lastGiftTimestamp);
}

void DailyGiftManager::Start() {
    if (giftInfos.empty()) {
        Log::Error("[DailyGiftManager] The gift list is empty; the daily gift stays off until one is configured");
        return;
    }
    // The debug switch overrides only the date; an empty list has already returned above.
    if (!CheckTimestamp() && !Debug_ShowPopup()) return;
    if (PopupManager* popups = PopupManager::InstanceOrNull()) popups->Show(kPopupId);
}

}  // namespace Tessary::Glyphfall
