#pragma once
// A fresh folder under the temporary folder, removed with everything in it when the owner goes:
// at the end of a test, when it fails, and when a fixture makes a new one over it.
//
//   TempFolder folder("state");   // <temp>/glyphfall-state-XXXXXX
//   folder.path() / "save.json"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace Tessary::Testing {

class TempFolder {
public:
    TempFolder() = default;  // owns nothing
    explicit TempFolder(std::string_view tag) {
        std::string name = "glyphfall-";
        for (const char c : tag) name += (c == '/' || c == '\\') ? '-' : c;  // test names may carry '/'
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) path_ = pattern;
        else ADD_FAILURE() << "cannot make a temporary folder " << pattern;
    }
    ~TempFolder() { Remove(); }
    TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TempFolder& operator=(TempFolder&& other) noexcept {
        if (this != &other) {
            Remove();
            path_ = std::exchange(other.path_, {});
        }
        return *this;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    void Remove() {
        if (path_.empty()) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        // A test may have taken write access away inside; give it back so everything goes.
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
        path_.clear();
    }

    std::filesystem::path path_;
};

}  // namespace Tessary::Testing
