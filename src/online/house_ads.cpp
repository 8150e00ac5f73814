/*
 * Serves two ad interfaces from one inventory: it lists creatives, the pictures of the wanted
 * kinds are downloaded and decoded, and a ready one is handed to the attached presenter. Want and
 * LoadSecond start that path, web callbacks move it on, and Poll collects finished decodes, so a
 * picture becomes ready only while something calls Poll. KindSettled and ResolveSecondLoads turn
 * the creatives' states into answers for the listeners. Those answers run on a separate thread;
 * the rest of the core's state has no lock and belongs to the main thread. Two thin adapters at
 * the end map the network interfaces onto the core.
 */
#include "online/house_ads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/backend_client.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/picture_decoder.h"
#include "platform/settings.h"
#include "platform/web_request.h"
#include "puzzle/worker.h"

namespace Tessary {

namespace {

// The name returned here is compared with a creative's kind text and fed to KindBit, so it must
// match the inventory's spelling. Both banner values share one name and therefore one pool of
// creatives.
const char* KindName(AdKind kind) {
    switch (kind) {
        case AdKind::Banner:
        case AdKind::BannerView: return "banner";
        case AdKind::Interstitial: return "interstitial";
        case AdKind::RewardedVideo: return "rewarded";
        case AdKind::MediumRectangle: return "";  // the house has none
    }
    return "";
}

// The bits are or-ed into wanted_: banner and rewarded wanted together give 1 | 4 = 5. Zero means
// a kind the house does not serve, which InventoryArrived uses to skip a creative and Want to
// ignore a request.
unsigned KindBit(const std::string& kind) {
    if (kind == "banner") return 1;
    if (kind == "interstitial") return 2;
    if (kind == "rewarded") return 4;
    return 0;
}


// Makes 32 hexadecimal characters, one per draw. The generator is a static without a lock, so the
// callers evaluate this in a lambda's capture, on the main thread, and not inside the job that the
// report thread runs.
std::string RandomToken() {
    static std::mt19937_64 rng{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token(32, '0');
    for (char& c : token) c = kHex[rng() % 16];
    return token;
}

}  // namespace

// A creative moves from Idle to Fetching, Decoding and Ready, or drops to Failed from either
// middle state; nothing sets it back to Idle. The sprite is filled just before Ready, so test the
// state before using it. The seconds count is read for rewarded ads only.
struct HouseAds::Creative {
    enum class State { Idle, Fetching, Decoding, Ready, Failed };
    std::string id, kind, picture, link;
    int seconds = 0;
    State state = State::Idle;
    SpritePtr sprite;
};

// Listener reports, handed over on a thread of their own. A report runs under the listeners'
// lock, so once a listener is unregistered no report of this core reaches it.
struct HouseAds::Reports {
    using Job = std::function<void(RewardedVideoListener*, SecondNetworkListener*)>;

    Reports() : thread([this] { Run(); }) {}
    // The flag is set under the queue's lock so the thread cannot check it, miss the wake and
    // sleep on. Run leaves only when the queue is empty, so join waits until the jobs already
    // posted have been handed over.
    ~Reports() {
        {
            std::lock_guard lock(queueMutex);
            stopping = true;
        }
        wake.notify_one();
        thread.join();
    }
    void Post(Job job) {
        {
            std::lock_guard lock(queueMutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
    // The job is taken out under the queue's lock and run after that lock is released, so Post
    // does not wait for a slow listener. The listeners' lock is held during the job: registering a
    // listener waits for the running report to end, and a listener must not register or unregister
    // from inside its own report, because the mutex is not recursive.
    void Run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(queueMutex);
                wake.wait(lock, [&] { return stopping || !jobs.empty(); });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            std::lock_guard listeners(listenerMutex);
            job(rewarded, second);
        }
    }

    std::mutex listenerMutex;
    RewardedVideoListener* rewarded = nullptr;
    SecondNetworkListener* second = nullptr;

    std::mutex queueMutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::thread thread;  // last: it starts once everything above exists
};

// Each request lives on the heap, so the reference Add returns stays good when the vector grows.
struct HouseAds::Transfers {
    std::vector<std::unique_ptr<WebRequest>> requests;
    struct Decode {
        std::string id;
        std::unique_ptr<PictureDecodeWorker> worker;
    };
    std::vector<Decode> decodes;

    WebRequest& Add(WebRequest request) {
        requests.push_back(std::make_unique<WebRequest>(std::move(request)));
        return *requests.back();
    }
    // Finished requests are dropped from Poll rather than in their completion callbacks, which
    // still use the request they are given.
    void Prune() {
        std::erase_if(requests, [](const auto& r) { return r->IsDone(); });
    }
};

namespace {

// Never destroyed: an installed network may still be let go during static teardown, after
// anything destroyed with it.
struct CoreRegistry {
    // The shared pointer keeps the core alive; the installed one is weak and merely tells which
    // core the mediation network uses, so it does not prolong that core's life.
    std::shared_ptr<HouseAds> shared;
    std::weak_ptr<HouseAds> installed;
    bool shutDown = false;
};
// Releasing the unique_ptr leaves the object without an owner, so no destructor is run for it at
// exit.
CoreRegistry& Registry() {
    static CoreRegistry& registry = *std::make_unique<CoreRegistry>().release();
    return registry;
}

}  // namespace

std::shared_ptr<HouseAds> HouseAds::Shared() {
    auto& core = Registry().shared;
    if (!core && !Registry().shutDown) core = std::make_shared<HouseAds>(Settings::Global().GetString(kUrlSetting, ""));
    return core;
}

std::shared_ptr<HouseAds> HouseAds::Installed() {
    MediationAds::Current();  // makes the default network when none is installed yet
    return Registry().installed.lock();
}

// The flag goes first, so a call to Shared during the steps below cannot make a new core. The
// network objects own the core too, so letting go of the registry's pointer destroys it only when
// no network, view or other holder is left.
void HouseAds::Shutdown() {
    Registry().shutDown = true;
    MediationAds::Install(nullptr);
    SecondNetwork::Install(nullptr);
    Registry().shared.reset();
}

// The events address is derived from the member inventoryUrl_, not from the moved-from parameter,
// which works because inventoryUrl_ is declared first in the class.
HouseAds::HouseAds(std::string inventoryUrl)
    : inventoryUrl_(std::move(inventoryUrl)),
      eventsUrl_(EventsUrl(inventoryUrl_)),
      transfers_(std::make_unique<Transfers>()),
      reports_(std::make_unique<Reports>()) {}

// Defined here because Creative, Transfers and Reports are complete types only in this file.
// Members go in reverse order of declaration: reports_ first, which joins its thread, then
// transfers_ and the creatives.
HouseAds::~HouseAds() = default;

// Keeps everything up to and including the last slash. An address without a slash gives an empty
// result, which makes Report do nothing.
std::string HouseAds::EventsUrl(const std::string& inventoryUrl) {
    const auto slash = inventoryUrl.rfind('/');
    if (slash == std::string::npos) return {};
    return inventoryUrl.substr(0, slash + 1) + "events";
}

// A failed inventory may be asked for again, while one that is Ready is kept for the life of the
// core. The state becomes Fetching before Send, so a second call meanwhile does not start another
// download.
void HouseAds::Start() {
    if (inventory_ == InventoryState::Fetching || inventory_ == InventoryState::Ready) return;
    if (inventoryUrl_.empty()) {
        InventoryFailed("no address is set");
        return;
    }
    inventory_ = InventoryState::Fetching;
    WebRequest& request = transfers_->Add(WebRequest::Get(inventoryUrl_));
    request.SetMaxBodyBytes(kMaxInventoryBytes);
    request.SetTimeout(15);
    request.SetHeader("Accept", "application/json");
    request.SetOnComplete([this](WebRequest& r) {
        InventoryArrived(static_cast<int>(r.ResponseCode()), r.Succeeded(), r.Text(),
                         std::string(ToString(r.Result())) + (r.Error().empty() ? "" : " " + r.Error()));
    });
    if (!request.Send()) InventoryFailed("the address \"" + inventoryUrl_ + "\" cannot be fetched");
}

// The state must change before KindSettled runs: while it is Fetching, each kind counts as pending
// and no failure would be reported. Kinds nobody wanted are filtered out there.
void HouseAds::InventoryFailed(const std::string& why) {
    inventory_ = InventoryState::Failed;
    Log::Warning("[HouseAds] No ads: the inventory {}", why);
    for (const char* kind : {"banner", "interstitial", "rewarded"}) KindSettled(kind);
}

void HouseAds::InventoryArrived(int status, bool ok, std::string_view body, const std::string& error) {
    if (!ok) {
        InventoryFailed(status > 0 ? "answered with status " + std::to_string(status) : "did not arrive (" + error + ")");
        return;
    }
    const auto parsed = JsonReader::Parse(body, 8);
    if (!parsed) {
        InventoryFailed("is not JSON (" + parsed.error + ")");
        return;
    }
    const JsonValue& list = (*parsed.document)["creatives"];
    if (!list.IsArray()) {
        InventoryFailed("has no list of creatives");
        return;
    }
    creatives_.clear();
    // Both pointers refer to creatives owned by the list just cleared, so they must not outlive
    // it.
    banner_ = showing_ = nullptr;
    std::size_t skipped = 0;
    for (const JsonValue& item : list.Items()) {
        auto c = std::make_unique<Creative>();
        c->id = item["id"].AsString();
        c->kind = item["kind"].AsString();
        c->picture = item["picture"].AsString();
        c->link = item["link"].AsString();
        c->seconds = item["seconds"].AsInt(0);
        // A rewarded ad needs a length from 1 to 120 seconds: 0 or 121 drops it. Other kinds pass
        // with any length. A missing link does not count against a creative.
        const bool sound = !c->id.empty() && KindBit(c->kind) != 0 && !c->picture.empty() &&
                           (c->kind != "rewarded" || (c->seconds >= 1 && c->seconds <= 120));
        // With 70 sound creatives the first 64 are kept and 6 are counted as skipped, in the order
        // of the inventory.
        if (!sound || creatives_.size() >= kMaxCreatives) {
            ++skipped;
            continue;
        }
        creatives_.push_back(std::move(c));
    }
    if (skipped > 0) Log::Warning("[HouseAds] {} creatives of the inventory are skipped (incomplete, or too many)", skipped);
    // Ready is set before the pictures are asked for, because FetchPicture can fail at once and
    // KindSettled then reads this state. The loop over the kinds further down also answers a
    // wanted kind with no creatives, which no picture would ever settle.
    inventory_ = InventoryState::Ready;
    Log::Info("[HouseAds] Inventory: {} creatives", creatives_.size());
    if (creatives_.empty()) Log::Warning("[HouseAds] No ads: the inventory is empty");
    for (auto& c : creatives_)
        if (wanted_ & KindBit(c->kind)) FetchPicture(*c);
    for (const char* kind : {"banner", "interstitial", "rewarded"})
        if (wanted_ & KindBit(kind)) KindSettled(kind);
}

// Remembers the kind first: Start may fail on the spot, and KindSettled reports only to kinds
// whose bit is set. While the inventory is still on its way the bit alone is enough, since
// InventoryArrived fetches for all wanted kinds.
void HouseAds::Want(AdKind kind) {
    const unsigned bit = KindBit(KindName(kind));
    if (bit == 0) return;
    wanted_ |= bit;
    if (inventory_ == InventoryState::NotAsked || inventory_ == InventoryState::Failed) {
        Start();
        return;
    }
    if (inventory_ != InventoryState::Ready) return;
    for (auto& c : creatives_)
        if (KindBit(c->kind) == bit && c->state == Creative::State::Idle) FetchPicture(*c);
    // Gives each Want an answer when everything of the kind has already failed. A kind that is
    // already ready gets no new report from here.
    KindSettled(KindName(kind));
}

// The Idle test keeps one creative from being downloaded twice when its kind is wanted again.
void HouseAds::FetchPicture(Creative& creative) {
    if (creative.state != Creative::State::Idle) return;
    creative.state = Creative::State::Fetching;
    WebRequest& request = transfers_->Add(WebRequest::Get(creative.picture));
    request.SetMaxBodyBytes(kMaxPictureBytes);
    request.SetTimeout(20);
    // The callback carries the id and looks the creative up again, rather than holding a reference
    // into a list that InventoryArrived can replace.
    const std::string id = creative.id;
    request.SetOnComplete([this, id](WebRequest& r) {
        const bool ok = r.Succeeded();
        const std::string error =
            ok ? "" : r.ResponseCode() > 0 ? "status " + std::to_string(r.ResponseCode()) : std::string(ToString(r.Result())) + " " + r.Error();
        PictureArrived(id, ok, ok ? r.TakeBody() : std::string(), error);
    });
    if (!request.Send()) PictureFailed(creative, "its address \"" + creative.picture + "\" cannot be fetched");
}

void HouseAds::PictureArrived(const std::string& id, bool ok, std::string body, const std::string& error) {
    Creative* creative = Find(id);
    // An answer for a creative that is gone, or no longer waiting for a download, is dropped.
    if (!creative || creative->state != Creative::State::Fetching) return;
    if (!ok) {
        PictureFailed(*creative, "did not arrive (" + error + ")");
        return;
    }
    creative->state = Creative::State::Decoding;
    // The worker takes over the downloaded bytes and decodes away from the main thread; Poll picks
    // up the result.
    auto worker = std::make_unique<PictureDecodeWorker>(std::move(body));
    worker->StartWorker();
    transfers_->decodes.push_back({id, std::move(worker)});
}

void HouseAds::PictureFailed(Creative& creative, const std::string& why) {
    creative.state = Creative::State::Failed;
    Log::Warning("[HouseAds] The picture of the {} ad \"{}\" {}", creative.kind, creative.id, why);
    KindSettled(creative.kind);
}

// Turns finished decodes into sprites on the calling thread. An entry is erased without advancing
// the index: if the second of three has finished, the third slides into its place and is still
// looked at in this pass.
void HouseAds::Poll() {
    auto& decodes = transfers_->decodes;
    for (std::size_t i = 0; i < decodes.size();) {
        if (!decodes[i].worker->Stopped()) {
            ++i;
            continue;
        }
        // The pixels and the id are taken out before the erase, which destroys the worker holding
        // them.
        auto pixels = std::move(decodes[i].worker->pixels);
        const std::string id = decodes[i].id;
        decodes.erase(decodes.begin() + static_cast<std::ptrdiff_t>(i));
        Creative* creative = Find(id);
        if (!creative || creative->state != Creative::State::Decoding) continue;
        if (!pixels) {
            PictureFailed(*creative, "does not decode (not a picture, or larger than allowed)");
            continue;
        }
        creative->sprite = Sprite::FromPixels(std::move(pixels), "ad " + id);
        // Ready has to be set before KindSettled, which answers the waiting zones by asking
        // IsReady.
        creative->state = Creative::State::Ready;
        if (creative->kind == "rewarded") reports_->Post([](RewardedVideoListener* l, SecondNetworkListener*) {
            if (l) l->OnRewardedVideoLoaded(false);
        });
        KindSettled(creative->kind);
    }
    transfers_->Prune();
}

// Decides whether a kind has come to an end without a picture. Of three creatives, two Failed and
// one Decoding still count as pending and nothing is said; when the last fails too, the listener
// hears of it once for that call. Success is not reported here but in Poll.
void HouseAds::KindSettled(const std::string& kind) {
    bool ready = false, pending = false;
    int ofKind = 0;
    for (const auto& c : creatives_) {
        if (c->kind != kind) continue;
        ++ofKind;
        ready = ready || c->state == Creative::State::Ready;
        pending = pending || c->state == Creative::State::Fetching || c->state == Creative::State::Decoding;
    }
    if (inventory_ == InventoryState::Fetching) pending = true;
    // This comes before the early return because waiting zones need an answer when a picture is
    // ready as well, not only on failure.
    if (kind == "rewarded") ResolveSecondLoads();
    if (ready || pending || !(wanted_ & KindBit(kind))) return;
    if (inventory_ == InventoryState::Ready) {
        if (ofKind == 0) Log::Info("[HouseAds] No {} ad to show: the inventory has none", kind);
        else Log::Warning("[HouseAds] No {} ad to show: none of the inventory's {} arrived and decoded", kind, ofKind);
    }
    if (kind == "rewarded")
        reports_->Post([](RewardedVideoListener* l, SecondNetworkListener*) {
            if (l) l->OnRewardedVideoFailedToLoad();
        });
}

bool HouseAds::IsReady(AdKind kind) const {
    const std::string name = KindName(kind);
    return std::any_of(creatives_.begin(), creatives_.end(),
                       [&](const auto& c) { return c->kind == name && c->state == Creative::State::Ready; });
}

// Banners may be shown beside a full-screen ad, so only the other kinds are held back while one is
// showing.
bool HouseAds::CanShow(AdKind kind) const {
    if (!IsReady(kind) || !presenter_) return false;
    return kind == AdKind::Banner || kind == AdKind::BannerView || !showing_;
}

HouseAds::Creative* HouseAds::Find(const std::string& id) {
    for (auto& c : creatives_)
        if (c->id == id) return c.get();
    return nullptr;
}

// One counter serves all kinds. With three ready creatives and a counter of 4 the second is picked
// (4 % 3 = 1) and the next call takes the third. Only ready creatives are counted, so the turn can
// shift as more arrive.
HouseAds::Creative* HouseAds::Pick(const std::string& kind) {
    std::vector<Creative*> ready;
    for (auto& c : creatives_)
        if (c->kind == kind && c->state == Creative::State::Ready) ready.push_back(c.get());
    if (ready.empty()) return nullptr;
    return ready[rotation_++ % ready.size()];
}

void HouseAds::Report(const Creative& creative, const char* event) {
    if (eventsUrl_.empty()) return;
    JsonWriter body;
    body.BeginObject().Key("creative").WriteString(creative.id).Key("event").WriteString(event).EndObject();
    WebRequest& request = transfers_->Add(WebRequest::PostBody(eventsUrl_, body.Take(), "application/json"));
    request.SetTimeout(15);
    // The server counts events from logged-in players only.
    if (const std::string ticket = BackendClient::Current().AccessTicket(); !ticket.empty())
        request.SetHeader("X-Ticket", ticket);
    // The text is copied because the answer arrives after this call, when the creative may have
    // been replaced.
    const std::string what = std::string(event) + " of \"" + creative.id + "\"";
    request.SetOnComplete([what](WebRequest& r) {
        if (!r.Succeeded())
            Log::Info("[HouseAds] The {} was not counted ({} {})", what, ToString(r.Result()), r.ResponseCode());
    });
    // Nothing waits for the count: an event that cannot be sent or is refused is not sent again.
    request.Send();
}

// Common path of both networks to a full-screen ad. Picking comes after the checks for an ad on
// screen and for a presenter, so a refused call does not use up a turn of the rotation. The
// network is remembered because the close is reported differently to each.
bool HouseAds::Present(const std::string& kind, Network network) {
    Creative* creative = showing_ || !presenter_ ? nullptr : Pick(kind);
    if (!creative) return false;
    // Set before the presenter is called, since its click and close callbacks do nothing while
    // this is null.
    showing_ = creative;
    showingFor_ = network;
    clickedShowing_ = false;
    Report(*creative, "impression");
    FullScreenAd ad;
    ad.rewarded = kind == "rewarded";
    ad.picture = creative->sprite;
    // A rewarded ad runs for its own length, an interstitial for the setting, 5 seconds by
    // default. A negative setting becomes 0.
    ad.seconds = ad.rewarded ? static_cast<float>(creative->seconds)
                             : std::max(0.0f, Settings::Global().GetFloat("interstitial_close_seconds", 5));
    presenter_->ShowFullScreen(ad);
    return true;
}

// Full-screen kinds only; banners go through ShowBanner. The result is returned to the caller in
// both cases, but the listener is told about rewarded ads alone.
bool HouseAds::Show(AdKind kind) {
    const bool rewarded = kind == AdKind::RewardedVideo;
    if (kind != AdKind::Interstitial && !rewarded) return false;
    if (!Present(KindName(kind), Network::Mediation)) {
        if (rewarded)
            reports_->Post([](RewardedVideoListener* l, SecondNetworkListener*) {
                if (l) l->OnRewardedVideoShowFailed();
            });
        return false;
    }
    if (rewarded)
        reports_->Post([](RewardedVideoListener* l, SecondNetworkListener*) {
            if (l) l->OnRewardedVideoShown();
        });
    return true;
}

void HouseAds::FullScreenClicked() {
    if (!showing_) return;
    // One click counts per showing; the link opens on every tap.
    if (!clickedShowing_) Report(*showing_, "click");
    clickedShowing_ = true;
    Application::OpenURL(showing_->link);
    if (showing_->kind == "rewarded" && showingFor_ == Network::Mediation)
        reports_->Post([](RewardedVideoListener* l, SecondNetworkListener*) {
            if (l) l->OnRewardedVideoClicked();
        });
}

// The pointer is cleared first, so a second close of the same ad finds nothing and reports
// nothing. The completed view is counted for interstitials too; the listeners hear about rewarded
// ads only.
void HouseAds::FullScreenClosed(bool watchedToEnd) {
    Creative* creative = std::exchange(showing_, nullptr);
    if (!creative) return;
    if (watchedToEnd) Report(*creative, "complete");
    if (creative->kind != "rewarded") return;
    if (showingFor_ == Network::Second) {
        // In this network's terms 7 is an ad watched to its end and 8 one closed early; ShowSecond
        // sends 2 when there was none to show.
        const int result = watchedToEnd ? 7 : 8;
        reports_->Post([result, token = RandomToken()](RewardedVideoListener*, SecondNetworkListener* s) {
            if (s) s->OnAdResult(result, token);
        });
        return;
    }
    const double seconds = creative->seconds;
    // Finished and closed travel in one job, so the listener gets them in that order with no other
    // report between them.
    reports_->Post([watchedToEnd, seconds](RewardedVideoListener* l, SecondNetworkListener*) {
        if (!l) return;
        if (watchedToEnd) l->OnRewardedVideoFinished(seconds, "seconds");
        l->OnRewardedVideoClosed(watchedToEnd);
    });
}

bool HouseAds::ShowBanner() {
    if (!presenter_) return false;
    // A banner already on screen is left alone: asking again neither moves the rotation nor counts
    // a second impression.
    if (bannerVisible_ && banner_ && banner_->state == Creative::State::Ready) return true;
    Creative* creative = Pick("banner");
    if (!creative) return false;
    banner_ = creative;
    bannerVisible_ = true;
    presenter_->ShowBanner(creative->sprite);
    Report(*creative, "impression");
    return true;
}

void HouseAds::HideBanner() {
    if (!bannerVisible_) return;
    bannerVisible_ = false;
    banner_ = nullptr;
    if (presenter_) presenter_->HideBanner();
}

void HouseAds::Attach(HouseAdsPresenter* presenter) {
    if (presenter_ == presenter) return;
    presenter_ = presenter;
    // A new scene starts with nothing on screen; an ad left open by the old one ends unwatched.
    bannerVisible_ = false;
    banner_ = nullptr;
    // FullScreenClosed still reports to the network that asked for the ad, so that network is not
    // left waiting for a result.
    if (showing_) FullScreenClosed(false);
}

// When the next scene's view attaches before the old one is destroyed, the late Detach does not
// match and the new presenter stays.
void HouseAds::Detach(HouseAdsPresenter* presenter) {
    if (presenter_ == presenter) Attach(nullptr);
}

void HouseAds::BannerClicked() {
    if (!bannerVisible_ || !banner_) return;
    Report(*banner_, "click");
    Application::OpenURL(banner_->link);
}

void HouseAds::SetRewardedListener(RewardedVideoListener* listener) {
    std::lock_guard lock(reports_->listenerMutex);
    reports_->rewarded = listener;
}

void HouseAds::SetSecondListener(SecondNetworkListener* listener) {
    std::lock_guard lock(reports_->listenerMutex);
    reports_->second = listener;
}

// The zone is queued before Want, because Want can fail at once, for instance with no address set,
// and then answers all waiting zones.
void HouseAds::LoadSecond(const std::string& zoneId) {
    secondLoads_.push_back(zoneId);
    Want(AdKind::RewardedVideo);
    ResolveSecondLoads();
}

// Answers all waiting zones together or none. One ready creative is enough even while others are
// loading; without one, zones wait until nothing is pending. A failed inventory then gives status
// 0, and one that arrived but yielded no rewarded picture gives 6.
void HouseAds::ResolveSecondLoads() {
    if (secondLoads_.empty()) return;
    const bool ready = IsReady(AdKind::RewardedVideo);
    bool pending = inventory_ == InventoryState::Fetching || inventory_ == InventoryState::NotAsked;
    for (const auto& c : creatives_)
        pending = pending || (c->kind == "rewarded" &&
                              (c->state == Creative::State::Fetching || c->state == Creative::State::Decoding));
    if (!ready && pending) return;
    // The network's own status codes: 0 no connection, 6 no ad ready.
    const int status = inventory_ == InventoryState::Failed ? 0 : 6;
    // The list is emptied as it is taken, so each queued load gets one answer.
    for (const std::string& zone : std::exchange(secondLoads_, {})) {
        if (ready)
            reports_->Post([zone, token = RandomToken()](RewardedVideoListener*, SecondNetworkListener* s) {
                if (s) s->OnLoadReady(zone, token);
            });
        else
            reports_->Post([zone, status](RewardedVideoListener*, SecondNetworkListener* s) {
                if (s) s->OnLoadError(zone, status);
            });
    }
}

// Only a refusal is answered here. When an ad does appear, its result follows from
// FullScreenClosed.
void HouseAds::ShowSecond(const std::string& zoneId) {
    if (Present("rewarded", Network::Second)) return;
    Log::Warning("[HouseAds] Zone {}: no rewarded ad to show", zoneId);
    reports_->Post([](RewardedVideoListener*, SecondNetworkListener* s) {
        if (s) s->OnAdResult(2, "");  // no ad ready
    });
}

namespace {

class HouseMediationAds final : public MediationAds {
public:
    explicit HouseMediationAds(std::shared_ptr<HouseAds> core) : core_(std::move(core)) { Registry().installed = core_; }
    ~HouseMediationAds() override {
        // Clears the entry only if it still names this network's core, so a network over a
        // different core, installed before this one is destroyed, keeps its registration.
        if (Registry().installed.lock() == core_) Registry().installed.reset();
    }
    void Initialise(const std::string& appKey, bool) override {
        // A key of another form is only logged; the inventory is fetched either way.
        if (appKey.size() != 48 || appKey.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            Log::Warning("[HouseAds] The application key is not 48 hexadecimal characters");
        core_->Start();
    }
    void Cache(AdKind kind) override { core_->Want(kind); }
    bool IsLoaded(AdKind kind) const override { return core_->IsReady(kind); }
    bool CanShow(AdKind kind) const override { return core_->CanShow(kind); }
    bool Show(AdKind kind) override { return core_->Show(kind); }
    // The position and the name are ignored, since the presenter decides where the banner sits.
    bool ShowBannerView(AdVerticalPosition, AdHorizontalPosition, const std::string&) override {
        return core_->ShowBanner();
    }
    void HideBannerView() override { core_->HideBanner(); }
    bool BannerVisible() const override { return core_->BannerVisible(); }
    void SetRewardedVideoListener(RewardedVideoListener* listener) override { core_->SetRewardedListener(listener); }

private:
    std::shared_ptr<HouseAds> core_;
};

class HouseSecondNetwork final : public SecondNetwork {
public:
    // Unlike the mediation adapter this one does not register its core, so HouseAds::Installed
    // follows the mediation network alone.
    explicit HouseSecondNetwork(std::shared_ptr<HouseAds> core) : core_(std::move(core)) {}
    void Initialise(const std::string&) override { core_->Start(); }
    // Turns true when the inventory has arrived, not when Initialise returns. Loads made before
    // that are queued by the core.
    bool IsInitialised() const override { return core_->InventoryReady(); }
    void Load(const std::string& zoneId) override { core_->LoadSecond(zoneId); }
    void Show(const std::string& zoneId) override { core_->ShowSecond(zoneId); }
    void SetListener(SecondNetworkListener* listener) override { core_->SetSecondListener(listener); }

private:
    std::shared_ptr<HouseAds> core_;
};

}  // namespace

std::unique_ptr<MediationAds> MakeHouseMediationAds(std::shared_ptr<HouseAds> core) {
    return std::make_unique<HouseMediationAds>(std::move(core));
}

std::unique_ptr<SecondNetwork> MakeHouseSecondNetwork(std::shared_ptr<HouseAds> core) {
    return std::make_unique<HouseSecondNetwork>(std::move(core));
}

}  // namespace Tessary
