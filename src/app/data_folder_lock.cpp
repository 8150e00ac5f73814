/*
 * Opens the lock file in the data folder and asks for an exclusive flock without waiting; the
 * descriptor stays in `fd`, and closing it in the destructor gives the lock up.
 */
#include "app/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log.h"

namespace Tessary::Glyphfall {

DataFolderLock::~DataFolderLock() {
    if (fd >= 0) ::close(fd);
}

DataFolderLock::Result DataFolderLock::Take(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kFileName;
    // O_CLOEXEC keeps a program started with exec from inheriting the descriptor, and the lock
    // with it.
    if (fd < 0) fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Warning("[App] Cannot make the lock file {} ({}); running without it", file.string(), std::strerror(errno));
        return Result::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Result::Held;
    if (errno == EWOULDBLOCK) return Result::TakenByAnother;
    Log::Warning("[App] Cannot lock {} ({}); running without it", file.string(), std::strerror(errno));
    return Result::Unavailable;
}

}  // namespace Tessary::Glyphfall
