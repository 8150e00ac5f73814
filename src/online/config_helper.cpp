/*
 * Downloads a JSON configuration, with defaults standing in until it arrives. FromJson refuses a
 * document that is not an object, but a field of the wrong type only keeps its default. The first
 * successful fetch is the one kept and announced.
 */
#include "online/config_helper.h"

#include <cmath>
#include <limits>

#include "platform/json.h"
#include "platform/log.h"
#include "platform/web_request.h"

namespace Tessary::Glyphfall {

std::optional<ConfigData> ConfigData::FromJson(std::string_view text, std::string* error, std::string* warning) {
    auto parsed = JsonReader::Parse(text);
    if (!parsed || !parsed.document->IsObject()) {
        if (error) *error = parsed ? "not a JSON object" : parsed.error;
        return std::nullopt;
    }
    const JsonValue& doc = *parsed.document;
    ConfigData data;
    std::string wrong;
    if (const JsonValue* ads = doc.Find("Ads")) {
        // One unsuitable entry rejects the whole list, so Ads is replaced entirely or not at all;
        // an empty array is accepted and clears it.
        bool allText = ads->IsArray();
        for (const JsonValue& item : ads->Items()) allText = allText && item.IsString() && !item.IsBare();
        if (allText) {
            data.Ads.clear();
            for (const JsonValue& item : ads->Items()) data.Ads.push_back(item.Text());
        } else {
            wrong += "Ads ";
        }
    }
    if (const JsonValue* counts = doc.Find("RewardedCounts")) {
        // NaN never equals its own floor, so an unconvertible value is refused like a fraction: 3
        // passes, 3.5 does not.
        const double d = counts->AsDouble(std::nan(""));
        if (counts->IsNumber() && d == std::floor(d) && d >= std::numeric_limits<int>::min() &&
            d <= std::numeric_limits<int>::max())
            data.RewardedCounts = static_cast<int>(d);
        else
            wrong += "RewardedCounts ";
    }
    if (warning) *warning = wrong.empty() ? wrong : wrong.substr(0, wrong.size() - 1);
    return data;
}

void ConfigHelper::Start() { StartRoutine(LoadData()); }

const ConfigData& ConfigHelper::LoadedData() {
    // Does not wait: a caller before the load gets the defaults and has to listen to OnLoaded for
    // the rest. Each such call starts another download, so several can overlap.
    if (!isLoaded && IsActiveAndEnabled()) StartRoutine(LoadData());
    return _loadedData;
}

Routine ConfigHelper::LoadData() {
    ++downloads;
    WebRequest request = WebRequest::Get(ServerName);
    request.SetMaxBodyBytes(kMaxDocumentBytes);
    request.Send();
    co_await request;
    if (!request.Succeeded()) {
        Log::Warning("[ConfigHelper] config.json not loaded ({} {}); the defaults stay", ToString(request.Result()),
                     request.Error().empty() ? std::to_string(request.ResponseCode()) : request.Error());
        co_return;
    }
    std::string error, warning;
    auto data = ConfigData::FromJson(request.Text(), &error, &warning);
    if (!data) {
        Log::Error("[ConfigHelper] config.json is not a configuration document ({}); the defaults stay", error);
        co_return;
    }
    if (!warning.empty()) Log::Warning("[ConfigHelper] config.json: wrong type for {}; its default stays", warning);
    if (isLoaded) co_return;  // a second fetch that was already under way
    // Data and flag are set before the event, so a listener calling LoadedData gets the new values
    // and starts no fetch.
    _loadedData = std::move(*data);
    isLoaded = true;
    OnLoaded.Invoke(_loadedData);
}

}  // namespace Tessary::Glyphfall
