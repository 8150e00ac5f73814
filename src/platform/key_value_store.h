#pragma once
// The typed key-value store: small values that must survive restarts apart from the save file
// (coin balances, progress backups, flags). One SQLite file; every Save is its own transaction.
//
//   Save(key, value)         int, bool, text or an enumeration value; replaces what was there
//   Load(key, default)       the stored value; the default when absent or stored as another type
//   Load<T>(key)             for use right after KeyExists
//   KeyExists(key)           whether anything is stored under the key
//   OpenDefault / Default    the app's one store ("keyvalue.db" in the persistent data folder)
//   Begin / Commit           several writes as one transaction (a coin change and the save
//                            it belongs to); Commit returns false when nothing was kept
//   Remove(key)              for the store's own bookkeeping (the pending save), not for callers
//
// A write the file refuses (a full disk, a broken folder) is logged and kept in memory for the
// run, so the game goes on with the right values; WritesFail() then says the store is no
// longer being kept, like InMemory().
//
// Each value is stored with its type; an enumeration's type is its qualified name, so two
// enumerations never read each other's values. Main thread only.

#include <climits>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tessary {

class SqliteFile;

namespace Detail {
// The qualified name of T, from the compiler's own spelling of this function's name.
template <class T>
constexpr std::string_view TypeName() {
    constexpr std::string_view pretty = __PRETTY_FUNCTION__;  // "...[with T = Ns::Name; ...]" or "...[T = Ns::Name]"
    constexpr auto start = pretty.find("T = ");
    if constexpr (start == std::string_view::npos) {
        return pretty;
    } else {
        constexpr auto end = pretty.find_first_of(";]", start);
        return pretty.substr(start + 4, end - start - 4);
    }
}
}  // namespace Detail

class KeyValueStore {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    explicit KeyValueStore(const std::filesystem::path& file);  // opens or creates the file
    explicit KeyValueStore(PassKey);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    static std::unique_ptr<KeyValueStore> OpenInMemory();  // a store that lasts until it is destroyed

    static void OpenDefault(const std::filesystem::path& file);  // replaces any earlier default
    static KeyValueStore& Default();  // before OpenDefault: an in-memory store, with a warning
    static void CloseDefault();       // at shutdown; a later Default() starts in memory again

    void Save(std::string_view key, int value);
    void Save(std::string_view key, bool value);
    void Save(std::string_view key, std::string_view value);
    void Save(std::string_view key, const char* value);  // text, never bool
    template <class E>
        requires std::is_enum_v<E>
    void Save(std::string_view key, E value) {
        WriteInteger(key, EnumType<E>(), static_cast<long long>(value));
    }

    int Load(std::string_view key, int def) const;
    bool Load(std::string_view key, bool def) const;
    std::string Load(std::string_view key, std::string_view def) const;
    std::string Load(std::string_view key, const char* def) const;
    template <class E>
        requires std::is_enum_v<E>
    E Load(std::string_view key, E def) const {
        return static_cast<E>(
            ReadInteger(key, EnumType<E>(), static_cast<long long>(def), EnumMin<E>(), EnumMax<E>(), false));
    }

    // T is int, bool, std::string or an enumeration; absent → T{} with a warning.
    template <class T>
    T Load(std::string_view key) const;

    bool KeyExists(std::string_view key) const;
    void Remove(std::string_view key);

    bool Begin();
    bool Commit();
    void Rollback();

    bool InMemory() const;                     // true when the file could not be used
    bool WritesFail() const { return !unsaved.empty(); }
    const std::filesystem::path& File() const;

private:
    template <class E>
    static std::string EnumType() {
        std::string type = "enum:";
        type += Detail::TypeName<E>();
        return type;
    }
    template <class E>
    static constexpr long long EnumMin() {
        return static_cast<long long>(std::numeric_limits<std::underlying_type_t<E>>::min());
    }
    template <class E>
    static constexpr long long EnumMax() {
        using U = std::underlying_type_t<E>;
        if constexpr (static_cast<unsigned long long>(std::numeric_limits<U>::max()) > LLONG_MAX)
            return LLONG_MAX;
        else
            return static_cast<long long>(std::numeric_limits<U>::max());
    }

    void WriteInteger(std::string_view key, std::string_view type, long long value);
    void WriteText(std::string_view key, std::string_view value);
    long long ReadInteger(std::string_view key, std::string_view type, long long def, long long min, long long max,
                          bool expectPresent) const;
    std::string ReadText(std::string_view key, std::string_view def, bool expectPresent) const;

    struct Unsaved {
        std::string type;
        long long integer = 0;
        std::string text;
        bool removed = false;
    };
    const Unsaved* FindUnsaved(std::string_view key) const;
    void KeepUnsaved(std::string_view key, Unsaved value);

    std::unique_ptr<SqliteFile> database;
    std::map<std::string, Unsaved, std::less<>> unsaved;  // writes the file refused, this run
    std::vector<std::pair<std::string, Unsaved>> transactionWrites;  // kept in memory if Commit fails
    bool inTransaction = false;
    bool transactionFailed = false;
};

template <class T>
T KeyValueStore::Load(std::string_view key) const {
    if constexpr (std::is_same_v<T, bool>) {
        return ReadInteger(key, "bool", 0, 0, 1, true) != 0;
    } else if constexpr (std::is_same_v<T, int>) {
        return static_cast<int>(ReadInteger(key, "int", 0, INT_MIN, INT_MAX, true));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return ReadText(key, "", true);
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(ReadInteger(key, EnumType<T>(), 0, EnumMin<T>(), EnumMax<T>(), true));
    } else {
        static_assert(std::is_enum_v<T>, "KeyValueStore holds int, bool, std::string and enumerations");
    }
}

}  // namespace Tessary
