#pragma once
// DataFolderLock: one copy of the game per data folder. Two copies on one folder would each pay
// the daily gift and save over each other's hints, so a second copy finds the lock taken and
// stops. The lock is the system's (flock) on "glyphfall.lock" in the folder: it goes with the
// process, however it ends, so a crash never leaves the folder locked.

#include <filesystem>

namespace Tessary::Glyphfall {

class DataFolderLock {
public:
    static constexpr const char* kFileName = "glyphfall.lock";
    enum class Result { Held, TakenByAnother, Unavailable };

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Unavailable (the lock file can't be made, e.g. a read-only folder) is logged; the game
    // then runs unlocked rather than not at all.
    Result Take(const std::filesystem::path& folder);

private:
    int fd = -1;
};

}  // namespace Tessary::Glyphfall
