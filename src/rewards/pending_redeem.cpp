/*
 * Keeps one redeem request in the key-value store under key_, as a small JSON object, from before
 * it is sent until it is settled. Begin writes it, Settle adds the answer before crediting, and
 * Recover works out after a start how far things had come. They share no state in memory: each
 * starts from Load, so the stored text alone decides.
 */
#include "rewards/pending_redeem.h"

#include "platform/backend_client.h"
#include "platform/json.h"
#include "platform/key_value_store.h"
#include "platform/log.h"

namespace Tessary::Glyphfall {

std::optional<PendingRedeem::Entry> PendingRedeem::Load() const {
    const std::string text = KeyValueStore::Default().Load(key_, std::string());
    // Clear leaves an empty text behind, so empty means nothing pending.
    if (text.empty()) return std::nullopt;
    const auto parsed = JsonReader::Parse(text, 4);
    const JsonValue* doc = parsed ? &*parsed.document : nullptr;
    if (!doc || !(*doc)["code"].IsString() || !(*doc)["id"].IsString() || (*doc)["code"].AsString().empty()) {
        Log::Warning("[PendingRedeem] The pending entry \"{}\" is damaged; it is dropped", key_);
        return std::nullopt;
    }
    Entry entry;
    entry.code = (*doc)["code"].AsString();
    entry.requestId = (*doc)["id"].AsString();
    entry.answered = (*doc)["answered"].AsBool(false);
    entry.amount = (*doc)["amount"].AsInt(0);
    entry.balanceBefore = (*doc)["before"].AsInt(0);
    return entry;
}

void PendingRedeem::Store(const Entry& entry) {
    JsonWriter out;
    out.BeginObject().Key("code").WriteString(entry.code).Key("id").WriteString(entry.requestId);
    if (entry.answered)
        out.Key("answered").WriteBool(true).Key("amount").WriteInt(entry.amount).Key("before").WriteInt(entry.balanceBefore);
    out.EndObject();
    KeyValueStore::Default().Save(key_, out.Take());
}

PendingRedeem::Entry PendingRedeem::Begin(const std::string& code) {
    // A retry of the same code reuses its id; a different code, or an entry already answered, is
    // overwritten by a new one.
    if (auto pending = Load(); pending && pending->code == code && !pending->answered) return *pending;
    Entry entry;
    entry.code = code;
    entry.requestId = BackendClient::NewRequestId();
    Store(entry);
    return entry;
}

void PendingRedeem::Settle(int amount, const Balance& balance, const Credit& credit) {
    auto entry = Load();
    if (amount > 0 && entry) {
        // The amount and the balance before it go first: a kill before the credit leaves the
        // balance as it was (credit it then), a kill after leaves it moved (it was made).
        entry->answered = true;
        entry->amount = amount;
        entry->balanceBefore = balance();
        Store(*entry);
        credit(amount);
    } else if (amount > 0) {
        // Without a readable entry the coins are still credited, just with nothing for Recover to
        // check.
        credit(amount);
    }
    Clear();
}

std::optional<PendingRedeem::Entry> PendingRedeem::Recover(const Balance& balance, const Credit& credit) {
    auto entry = Load();
    if (!entry) {
        // A damaged text is emptied too, so the warning does not return at the next start.
        Clear();
        return std::nullopt;
    }
    if (!entry->answered) return entry;
    // With 50 before and 100 to credit, a balance still at 50 means the credit is due; 150 means
    // it was made.
    if (balance() == entry->balanceBefore) {
        Log::Info("[PendingRedeem] Crediting {} that arrived before the game stopped", entry->amount);
        credit(entry->amount);
    }
    Clear();
    return std::nullopt;
}

void PendingRedeem::Clear() {
    if (KeyValueStore::Default().KeyExists(key_)) KeyValueStore::Default().Save(key_, std::string());
}

}  // namespace Tessary::Glyphfall
