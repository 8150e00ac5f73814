// A page starts no programs. The desktop's services that would (xdg-open, systemd-run) are never
// installed in the browser, but they are still linked; this gives them the error a system
// without the program would.
#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
    return ENOSYS;
}
