#pragma once
// The remote configuration: a small document on the account server's host that tunes the
// free-coin offer. Fetched when the component starts; every read of LoadedData while no document
// has been read yet asks again, so a game started offline picks it up once the network is back.
// The record is never stored: every run starts from the defaults.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/routine.h"
#include "platform/singleton.h"

namespace Tessary::Glyphfall {

struct ConfigData {
    std::vector<std::string> Ads{"mediation", "second_network"};
    int RewardedCounts = 20;

    // Defaults, then the document's members; none when the text is not a JSON object. A member
    // of the wrong type keeps its default (and is named in `warning`).
    static std::optional<ConfigData> FromJson(std::string_view text, std::string* error = nullptr,
                                              std::string* warning = nullptr);
};

class ConfigHelper : public SingletonComponent<ConfigHelper> {
public:
    // The document is a few hundred bytes; anything far larger is not ours.
    static constexpr std::size_t kMaxDocumentBytes = 64 * 1024;

    std::string ServerName;  // "config_url"
    bool isLoaded = false;
    // Raised once, when the document has been read: what was read at start from the defaults
    // takes the remote values from then on.
    Event<const ConfigData&> OnLoaded;

    const ConfigData& LoadedData();
    int DownloadsStarted() const { return downloads; }

    void Start() override;

private:
    Routine LoadData();

    ConfigData _loadedData;
    int downloads = 0;
};

}  // namespace Tessary::Glyphfall
