// libsoak-savestop.so: put into the game by the soak run (LD_PRELOAD) to
// stop it in the middle of a save, so the run can take its copy of the store
// as the game left it and then kill the game as a power cut would.
//
// Each write to a file, each fsync of one, and each rename in the folder
// SOAK_STOP_FOLDER is a step of a save (the temporary file written, synced,
// renamed over the store, the folder synced). At the SOAK_STOP_AT-th such step the whole game stops
// (SIGSTOP) before the step is done, after writing the step and its file to
// SOAK_STOP_NOTE. Without SOAK_STOP_AT, or with 0, nothing stops.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> steps{0};

long stopAt()
{
    static const long n = [] {
        const char* s = std::getenv("SOAK_STOP_AT");
        return s ? std::atol(s) : 0L;
    }();
    return n;
}

bool inFolder(const char* path)
{
    const char* folder = std::getenv("SOAK_STOP_FOLDER");
    if (!folder || !*folder || !path)
        return false;
    const std::size_t n = std::strlen(folder);
    return std::strncmp(path, folder, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

void step(const char* what, const char* path)
{
    if (stopAt() <= 0 || !inFolder(path) || ++steps != stopAt())
        return;
    if (const char* note = std::getenv("SOAK_STOP_NOTE")) {
        const int fd = ::open(note, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            dprintf(fd, "%s %s\n", what, path);
            ::close(fd);
        }
    }
    ::raise(SIGSTOP);
}

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The file an open descriptor stands for, or "".
void pathOf(int fd, char* path, std::size_t size)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, size - 1);
    path[n > 0 ? n : 0] = '\0';
}

} // namespace

extern "C" int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    if (stopAt() > 0) {
        char path[4096];
        pathOf(fd, path, sizeof path);
        step("fsync", path);
    }
    return next(fd);
}

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (stopAt() > 0 && fd > 2) {
        char path[4096];
        pathOf(fd, path, sizeof path);
        step("write", path);
    }
    return next(fd, data, size);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    step("rename", to);
    return next(from, to);
}
