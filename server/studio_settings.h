#pragma once
// The studio's tunable values, kept in the database so every server process sees the same ones
// and an admin command changes them without a restart. A value never set reads as its default.
//
//   glyphfall-server setting set referral_reward 150 --db FILE

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage.h"

namespace Tessary::Server {

struct SettingInfo {
    std::string key;
    std::string defaultValue;
    std::string about;
    bool integer = true;
    std::int64_t min = 0;
    std::int64_t max = 0;
};

class StudioSettings {
public:
    static const std::vector<SettingInfo>& Known();
    static std::string Text(StorageTx& tx, std::string_view key);
    static std::int64_t Int(StorageTx& tx, std::string_view key);
    // Empty when stored, else why not (unknown key, not a number, out of range).
    static std::string Set(StorageTx& tx, std::string_view key, std::string_view value);
};

// Fixed-window counters per subject (a client address, an e-mail), kept in the database so
// that a restart or a second process does not reset them.
class RateLimit {
public:
    RateLimit(std::string bucket, std::int64_t limit, std::int64_t windowSeconds)
        : bucket_(std::move(bucket)), limit_(limit), window_(windowSeconds) {}
    // Whether `amount` more hits would pass the limit (a counter of bytes counts by more than one).
    bool Exhausted(StorageTx& tx, std::string_view subject, std::int64_t now, std::int64_t amount = 1) const;
    void Hit(StorageTx& tx, std::string_view subject, std::int64_t now, std::int64_t amount = 1) const;
    // Gives back one hit of the current window (what was counted did not happen after all).
    void Refund(StorageTx& tx, std::string_view subject, std::int64_t now) const;

private:
    std::string bucket_;
    std::int64_t limit_;
    std::int64_t window_;
};

}  // namespace Tessary::Server
