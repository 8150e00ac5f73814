#pragma once
// What the preferences store and the key-value store share: one SQLite table of
// (key, type name, value) rows, and the app's one default store of each kind.
//
//   KeyTableSchema("[Tag]", "table", {extra...})   the table and its four key statements
//                                                   (KeyStatement), then the extra ones
//   DefaultStore<Store>::Open / Get / Close         the default store, in memory when used
//                                                   before it was opened

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/log.h"
#include "platform/storage/sqlite_file.h"

namespace Tessary {

enum KeyStatement : std::size_t { kSelectKey, kReplaceKey, kKeyExists, kDeleteKey, kFirstExtraStatement };

SqliteSchema KeyTableSchema(std::string tag, std::string_view table, std::vector<std::string> extraStatements = {});

template <class Store>
class DefaultStore {
public:
    // Closes the old file first, so that reopening the same file never meets a live handle.
    static void Open(const std::filesystem::path& file) {
        Slot().reset();
        Slot() = std::make_unique<Store>(file);
    }
    static Store& Get(std::string_view tag) {
        auto& slot = Slot();
        if (!slot) {
            Log::Warning("{} Default() used before OpenDefault(); values are kept in memory for this run", tag);
            slot = Store::OpenInMemory();
        }
        return *slot;
    }
    static void Close() { Slot().reset(); }

private:
    static std::unique_ptr<Store>& Slot() {
        static std::unique_ptr<Store> store;
        return store;
    }
};

}  // namespace Tessary
