// libsoak-savestop.so: put into the game by the soak run (LD_PRELOAD) to
// stop it in the middle of a save, so the run can take its copy of the store
// as the game left it and then kill the game as a power cut would, and to
// keep what a power cut would leave of the folder.
//
// Each write to a file, each fsync of one, and each rename in the folder
// SOAK_STOP_FOLDER is a step of a save (the temporary file written, synced,
// renamed over the store, the folder synced). At the SOAK_STOP_AT-th such step the whole game stops
// (SIGSTOP) before the step is done, after writing the step and its file to
// SOAK_STOP_NOTE. Without SOAK_STOP_AT, or with 0, nothing stops.
//
// With SOAK_DURABLE naming an empty folder, the library keeps there what
// of SOAK_STOP_FOLDER a power cut at this moment would leave: only what was
// synced. A file's bytes count from its last fsync (a new file has none
// before it); the folder's names (files made, renamed, removed) from the
// folder's last fsync. The folder as the game started is taken as synced.
// What it keeps there:
//   ID          the bytes of the file ID as last synced (none: empty);
//   names       "ID NAME" for each name the folder held at its last sync;
//   ids         "INODE ID" for each file the folder holds now;
//   replaced    the bytes of the last file a rename replaced, as they were;
//   inflight    "1" while a rename over a file waits for the folder's sync
//               that this game gives its renames (it has synced the folder
//               after one before, or this is its first rename), else "0":
//               a save that was not done yet.
// The soak applies a power cut with them after the kill (tools/soak/soak.sh,
// power_cut). Each file is written whole under a temporary name and renamed,
// so the image is whole at whatever moment the game is stopped.
// SOAK_SKIP_SYNCS=1 leaves the syncs out of the image (the game still
// makes them): a game that never syncs, for the soak's self-test.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

const char* folderName()
{
    const char* folder = std::getenv("SOAK_STOP_FOLDER");
    return folder && *folder ? folder : nullptr;
}

bool inFolder(const char* path)
{
    const char* folder = folderName();
    if (!folder || !path)
        return false;
    const std::size_t n = std::strlen(folder);
    return std::strncmp(path, folder, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

bool isFolder(const char* path)
{
    const char* folder = folderName();
    return folder && path && std::strcmp(path, folder) == 0;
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

using OpenFn = int (*)(const char*, int, ...);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using RenameFn = int (*)(const char*, const char*);
using UnlinkFn = int (*)(const char*);
using SyncFn = int (*)(int);

OpenFn realOpen()
{
    static const auto f = real<OpenFn>("open");
    return f;
}
WriteFn realWrite()
{
    static const auto f = real<WriteFn>("write");
    return f;
}

// The file an open descriptor stands for, or "".
void pathOf(int fd, char* path, std::size_t size)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, size - 1);
    path[n > 0 ? n : 0] = '\0';
}

// ---- The power-cut image. ----

const char* durableFolder()
{
    static const char* d = [] {
        const char* s = std::getenv("SOAK_DURABLE");
        return s && *s && folderName() ? s : nullptr;
    }();
    return d;
}

bool skipSyncs()
{
    static const bool skip = [] {
        const char* s = std::getenv("SOAK_SKIP_SYNCS");
        return s && std::strcmp(s, "1") == 0;
    }();
    return skip;
}

std::recursive_mutex imageLock;
std::map<ino_t, long> idOf; // the folder's files now, by inode
long nextId = 1;
bool renamePending = false;     // a rename in the folder since its last sync
bool syncsAfterRenames = false; // the game has synced the folder after a rename
long renames = 0;               // renames in the folder so far

std::string imagePath(const std::string& name) { return std::string(durableFolder()) + "/" + name; }

// Writes `name` of the image whole: under a temporary name, then renamed.
void putImageFile(const std::string& name, const void* data, std::size_t size)
{
    const std::string temp = imagePath(name + ".new");
    const int fd = realOpen()(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = realWrite()(fd, p, size);
        if (n <= 0)
            break;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    static const auto renameNext = real<RenameFn>("rename");
    renameNext(temp.c_str(), imagePath(name).c_str());
}

// A file's bytes, read through a descriptor open for reading or its path.
std::string bytesOf(int fd)
{
    std::string out;
    char chunk[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n <= 0)
            break;
        out.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
    return out;
}

std::string bytesAt(const char* path)
{
    const int fd = realOpen()(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string out = bytesOf(fd);
    ::close(fd);
    return out;
}

long idFor(ino_t ino)
{
    auto it = idOf.find(ino);
    if (it != idOf.end())
        return it->second;
    return idOf[ino] = nextId++;
}

void putIds()
{
    std::string text;
    for (const auto& [ino, id] : idOf)
        text += std::to_string(ino) + " " + std::to_string(id) + "\n";
    putImageFile("ids", text.data(), text.size());
}

void putInflight()
{
    // Before the game's first rename has been followed by anything, it may
    // yet be followed by the folder's sync.
    const char* v = renamePending && (syncsAfterRenames || renames == 1) ? "1\n" : "0\n";
    putImageFile("inflight", v, 2);
}

// The folder's regular files now, by name, with their inodes.
std::vector<std::pair<std::string, ino_t>> listFolder()
{
    std::vector<std::pair<std::string, ino_t>> out;
    DIR* dir = ::opendir(folderName());
    if (!dir)
        return out;
    while (dirent* e = ::readdir(dir)) {
        struct stat st {};
        const std::string path = std::string(folderName()) + "/" + e->d_name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out.emplace_back(e->d_name, st.st_ino);
    }
    ::closedir(dir);
    return out;
}

// The folder's names as they are now become the synced ones.
void putNames()
{
    std::string text;
    for (const auto& [name, ino] : listFolder())
        text += std::to_string(idFor(ino)) + " " + name + "\n";
    putImageFile("names", text.data(), text.size());
}

// The folder as the game found it is taken as synced, every file whole: the
// image is made before the first step that touches the folder (not when the
// library is loaded, before the sanitizers' runtime is ready).
void ensureImage()
{
    static bool made = false;
    if (made || !durableFolder())
        return;
    made = true;
    for (const auto& [name, ino] : listFolder()) {
        const std::string bytes = bytesAt((std::string(folderName()) + "/" + name).c_str());
        putImageFile(std::to_string(idFor(ino)), bytes.data(), bytes.size());
    }
    putNames();
    putIds();
    putInflight();
}

ino_t inodeAt(const char* path)
{
    struct stat st {};
    return ::lstat(path, &st) == 0 && S_ISREG(st.st_mode) ? st.st_ino : 0;
}

// A file of the folder made new by an open: it has no synced bytes yet.
void opened(int flags, bool existed, int fd)
{
    if (fd < 0 || existed || !(flags & O_CREAT))
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    idOf.erase(st.st_ino); // an inode number used again is a new file
    idFor(st.st_ino);
    putIds();
}

int openFile(const char* path, int flags, mode_t mode)
{
    if (!durableFolder() || !inFolder(path) || !(flags & O_CREAT))
        return realOpen()(path, flags, mode);
    std::lock_guard<std::recursive_mutex> hold(imageLock);
    ensureImage();
    const bool existed = ::access(path, F_OK) == 0;
    const int fd = realOpen()(path, flags, mode);
    opened(flags, existed, fd);
    return fd;
}

void synced(int fd, const char* path)
{
    if (!durableFolder() || skipSyncs() || !inFolder(path))
        return;
    std::lock_guard<std::recursive_mutex> hold(imageLock);
    ensureImage();
    if (isFolder(path)) {
        putNames();
        syncsAfterRenames = syncsAfterRenames || renamePending;
        renamePending = false;
        putIds();
        putInflight();
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // The game's descriptor may be open for writing only: the bytes are read
    // through one of our own.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const std::string bytes = bytesAt(self);
    const long id = idFor(st.st_ino);
    putImageFile(std::to_string(id), bytes.data(), bytes.size());
    putIds();
}

// Before a step in the folder the image is made, of the folder as it was.
void beforeStep(const char* path)
{
    if (!durableFolder() || !inFolder(path))
        return;
    std::lock_guard<std::recursive_mutex> hold(imageLock);
    ensureImage();
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    return openFile(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    return openFile(path, flags, mode);
}

// fsync and fdatasync both count as the file's sync: each may be a save's
// stopping point, and what it made durable is kept for the power-cut image.
static int syncThrough(SyncFn next, int fd)
{
    char path[4096];
    path[0] = '\0';
    if (stopAt() > 0 || durableFolder())
        pathOf(fd, path, sizeof path);
    if (stopAt() > 0)
        step("fsync", path);
    beforeStep(path);
    const int r = next(fd);
    if (r == 0)
        synced(fd, path);
    return r;
}

extern "C" int fsync(int fd)
{
    static const auto next = real<SyncFn>("fsync");
    return syncThrough(next, fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto next = real<SyncFn>("fdatasync");
    return syncThrough(next, fd);
}

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    if ((stopAt() > 0 || durableFolder()) && fd > 2) {
        char path[4096];
        pathOf(fd, path, sizeof path);
        step("write", path);
        beforeStep(path);
    }
    return realWrite()(fd, data, size);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = real<RenameFn>("rename");
    step("rename", to);
    if (!durableFolder() || !inFolder(to))
        return next(from, to);
    std::lock_guard<std::recursive_mutex> hold(imageLock);
    ensureImage();
    const ino_t replaced = inodeAt(to);
    const ino_t moved = inodeAt(from);
    // What the rename replaces is what a cut that drops it leaves; a rename
    // onto a new name replaces nothing.
    static const auto unlinkNext = real<UnlinkFn>("unlink");
    if (replaced) {
        const std::string bytes = bytesAt(to);
        putImageFile("replaced", bytes.data(), bytes.size());
    } else {
        unlinkNext(imagePath("replaced").c_str());
    }
    const int r = next(from, to);
    if (r == 0) {
        if (replaced && replaced != moved)
            idOf.erase(replaced);
        renamePending = true;
        ++renames;
        putIds();
        putInflight();
    }
    return r;
}

extern "C" int unlink(const char* path)
{
    static const auto next = real<UnlinkFn>("unlink");
    if (!durableFolder() || !inFolder(path))
        return next(path);
    std::lock_guard<std::recursive_mutex> hold(imageLock);
    ensureImage();
    const ino_t gone = inodeAt(path);
    const int r = next(path);
    if (r == 0 && gone) {
        idOf.erase(gone);
        putIds();
    }
    return r;
}
