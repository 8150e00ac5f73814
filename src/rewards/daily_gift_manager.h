#pragma once
// DailyGiftManager: once per UTC day, at start, the popup "daily_gift" offers a gift drawn
// from the configured list (coins or a number of hints).
//
//   Day stamp      the UTC date as eight digits, 20261218 for 18 December 2026; the save
//                  record "daily_gift_manager" keeps it as "timestamp"
//   CheckTimestamp due once a whole day has passed since the stamp's midnight (UTC), that is
//                  from the first UTC midnight after the last gift
//   PickGift       draws one entry uniformly, pays it (coins without touching the counter,
//                  which the popup animates; hints through the game manager), stamps today and
//                  saves at once, so a gift taken is never paid again after a crash
//
// The first start (no record) stamps today: no gift on the first day of play. A record whose
// stamp does not read as a date is treated as no record (logged). A stamp later than today
// (the clock was set back) keeps the gift away until the clock passes it: setting the clock
// back and forth never pays twice in one day. An empty gift list is a configuration error,
// logged at start; no popup opens then.
//
// `now` is the clock (UTC); tests and development builds set it.

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/base/json.h"
#include "platform/engine/singleton.h"
#include "platform/engine/sprite.h"
#include "state/saveable.h"

namespace Tessary {
class Settings;
}

namespace Tessary::Glyphfall {

class DailyGiftManager : public SingletonComponent<DailyGiftManager>, public ISaveable {
public:
    static constexpr const char* kSaveId = "daily_gift_manager";
    static constexpr const char* kPopupId = "daily_gift";
    static constexpr const char* kCoinGift = "coin";

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct GiftInfo {
        std::string giftId;  // "coin", or a hint id
        int giftAmount = 0;
        SpritePtr giftImage;
    };

    bool debugShowPopup = false;  // development builds: open the popup at every start
    std::vector<GiftInfo> giftInfos;
    std::string lastGiftTimestamp;
    Clock now = [] { return std::chrono::system_clock::now(); };
    std::mt19937 random{std::random_device{}()};

    std::string SaveId() const override { return kSaveId; }
    JsonValue Save() const override;
    bool LoadSave();

    void SetTimestamp();
    bool CheckTimestamp() const;
    GiftInfo PickGift();
    bool Debug_ShowPopup() const;

    // The day stamp of a moment; the date a stamp names, or none when it does not read as one.
    static std::string DayStamp(std::chrono::system_clock::time_point moment);
    static std::optional<std::chrono::sys_days> ReadDayStamp(const std::string& stamp);
    // A moment written "2026-12-18T23:59:00Z" (seconds and the Z optional); none otherwise.
    static std::optional<std::chrono::system_clock::time_point> ReadUtcTime(const std::string& text);

    // The gift list of the settings ("daily_gifts": [{"id", "amount", "image"}]): entries whose
    // id is neither "coin" nor one of `hintIds`, or whose amount is not above 0, are left out
    // with an error naming them.
    static std::vector<GiftInfo> GiftInfosFromSettings(const Settings& settings, const std::vector<std::string>& hintIds);

    void Awake() override;
    void Start() override;
};

}  // namespace Tessary::Glyphfall
