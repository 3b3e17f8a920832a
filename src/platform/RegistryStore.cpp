#include "platform/RegistryStore.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Raised by SIGTERM or SIGINT while the store's file is read.
volatile std::sig_atomic_t g_readStop = 0;
volatile std::sig_atomic_t g_readStopSignal = 0;

void stopRead(int sig)
{
    g_readStopSignal = sig;
    g_readStop = 1;
}

// While it lives, SIGTERM and SIGINT end a read of the store's file between
// two lines rather than wait for a large file's whole read; once it is over
// the handlers the program had are back and a signal that came meanwhile is
// raised again for them, so the program ends as it would have.
class ReadStopOnSignal {
public:
    ReadStopOnSignal()
    {
        g_readStop = 0;
        g_readStopSignal = 0;
        struct sigaction action {};
        action.sa_handler = stopRead;
        // The file's read goes on; the parse then stops at its next line.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &oldTerm_);
        sigaction(SIGINT, &action, &oldInt_);
    }
    ~ReadStopOnSignal() { end(); }
    ReadStopOnSignal(const ReadStopOnSignal&) = delete;
    ReadStopOnSignal& operator=(const ReadStopOnSignal&) = delete;

    const volatile std::sig_atomic_t* flag() const { return &g_readStop; }

    void end()
    {
        if (ended_)
            return;
        ended_ = true;
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGINT, &oldInt_, nullptr);
        if (g_readStopSignal != 0)
            std::raise(g_readStopSignal);
    }

private:
    struct sigaction oldTerm_ {};
    struct sigaction oldInt_ {};
    bool ended_ = false;
};

constexpr char kUserRoot[] = "HKEY_CURRENT_USER";
constexpr char kFileName[] = "registry.reg";
// Beside the file: the temporary names of its next version and of a damaged
// file's copy while they are written.
constexpr char kTempSuffix[] = ".tmp";
constexpr char kCopyTempSuffix[] = ".damaged.tmp";

std::string foldPath(const std::vector<std::string>& path)
{
    std::string out;
    for (const std::string& level : path) {
        if (!out.empty())
            out += '\\';
        out += regFoldName(level);
    }
    return out;
}

// Splits a backslash path into levels. Empty levels, zero bytes and overlong
// names are refused: they are mistakes, never names.
RegStatus splitPath(std::string_view path, std::vector<std::string>* levels)
{
    if (path.empty())
        return RegStatus::Ok;
    std::size_t start = 0;
    while (true) {
        std::size_t sep = path.find('\\', start);
        std::string_view level =
            path.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
        if (level.empty() || level.size() > kRegMaxKeyName || level.find('\0') != std::string_view::npos)
            return RegStatus::BadArgument;
        levels->emplace_back(level);
        if (sep == std::string_view::npos)
            return RegStatus::Ok;
        start = sep + 1;
    }
}

bool validValueName(std::string_view name)
{
    return name.size() <= kRegMaxValueName && name.find('\0') == std::string_view::npos;
}

// Answered for a store file that is a folder, a pipe, a device or a socket:
// none of them is read (a pipe would block the start for good).
constexpr int kNotRegularFile = -1;

std::string errorText(int err) { return err == kNotRegularFile ? "not a regular file" : std::strerror(err); }

// What the store says of a file it read whole whose text, as the store
// writes it, would pass the largest file read.
std::string tooLargeAsWritten(std::size_t size)
{
    return "would be larger than " + std::to_string(kRegMaxFileSize >> 20) + " MiB as the game writes it (" +
           std::to_string(size) + " bytes)";
}

// Said of a salvage that took keys and values off the end to fit.
std::string onlyInTheCopy(std::size_t taken)
{
    return taken > 0 ? "; the last " + std::to_string(taken) +
                           " keys and values, past the largest file read, are only in the copy"
                     : std::string();
}

template <class Sig>
void fillSig(const struct stat& st, Sig* sig)
{
    sig->exists = true;
    sig->dev = static_cast<std::uint64_t>(st.st_dev);
    sig->ino = static_cast<std::uint64_t>(st.st_ino);
    sig->size = static_cast<std::uint64_t>(st.st_size);
    sig->mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    sig->ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// The file's signature: 0, with `exists` false when there is none, or the errno.
template <class Sig>
int statFile(const std::string& path, Sig* sig)
{
    *sig = Sig{};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(st.st_mode))
        return kNotRegularFile;
    fillSig(st, sig);
    return 0;
}

// Reads the whole file and its signature; answers 0, the errno or
// kNotRegularFile. A file past the size limit is read only a little beyond
// it, which the parser then takes for a file damaged at the limit.
template <class Sig>
int readWholeFile(const std::string& path, std::vector<std::uint8_t>* out, Sig* sig)
{
    // Not blocking: a pipe in the file's place must not hold the start.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISREG(st.st_mode) ? errno : kNotRegularFile;
        ::close(fd);
        return err;
    }
    *sig = Sig{};
    fillSig(st, sig);
    out->clear();
    out->reserve(std::min(static_cast<std::size_t>(st.st_size), kRegMaxFileSize) + 1);
    std::uint8_t chunk[65536];
    while (out->size() <= kRegMaxFileSize) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            return err;
        }
        if (n == 0)
            break;
        out->insert(out->end(), chunk, chunk + n);
    }
    ::close(fd);
    return 0;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// What the store's writes go through: the stages a test may stop at and the
// gate a test may close over the folder's operations.
struct FolderOps {
    const RegistryStore::WriteProbe& probe;
    const RegistryStore::FileOpGate& gate;

    bool allow(RegistryStore::FileOp op, const std::string& path) const
    {
        if (!gate || gate(op, path))
            return true;
        errno = EIO;
        return false;
    }
    void reached(RegistryStore::WriteStage stage) const
    {
        if (probe)
            probe(stage);
    }
    // Puts a rename or a new file of the folder on the disk too.
    void syncFolder(const std::string& folder) const
    {
        if (!allow(RegistryStore::FileOp::SyncFolder, folder))
            return;
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
};

using Op = RegistryStore::FileOp;

// Replaces `path` so that a crash at any moment leaves either the old or the
// new file, never a part of one.
bool replaceFile(const std::string& folder, const std::string& path, const std::string& text, std::string* error,
                 const FolderOps& ops)
{
    // Never a file the next start would refuse as damaged. The store refuses
    // each change that would grow its file past the limit, so only another
    // copy's changes merged with ours, or a salvage in the writer's form of
    // a file written more tightly, can come here.
    if (text.size() > kRegMaxFileSize) {
        *error = "it would be larger than " + std::to_string(kRegMaxFileSize >> 20) +
                 " MiB, the largest the game reads back";
        return false;
    }
    std::string temp = path + kTempSuffix;
    int fd = ops.allow(Op::OpenTemp, temp)
                 ? ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600)
                 : -1;
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    ops.reached(RegistryStore::WriteStage::TempOpened);
    bool ok = ::fchmod(fd, 0600) == 0 && ops.allow(Op::WriteTemp, temp) && writeAll(fd, text.data(), text.size());
    if (ok)
        ops.reached(RegistryStore::WriteStage::TempWritten);
    ok = ok && ops.allow(Op::SyncTemp, temp) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok)
        ops.reached(RegistryStore::WriteStage::TempSynced);
    if (ok && (!ops.allow(Op::Rename, path) || ::rename(temp.c_str(), path.c_str()) != 0)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        if (ops.allow(Op::RemoveTemp, temp))
            ::unlink(temp.c_str());
        *error = std::strerror(err);
        return false;
    }
    ops.reached(RegistryStore::WriteStage::Renamed);
    // The rename itself must reach the disk too.
    ops.syncFolder(folder);
    return true;
}

// Copies what `from` holds into a new file beside `path` named
// registry.reg.damaged-<time>, never replacing anything; answers its name.
// The copy is written and synced under a temporary name and given its own
// only when whole, so a kill at any moment leaves no copy cut short under a
// copy's name; the next start removes the temporary file. The caller holds
// the lock every copy of the program takes, so the name found free stays so.
bool keepCopy(const std::string& folder, const std::string& path, int from, std::string* newName, std::string* error,
              const FolderOps& ops)
{
    const std::string temp = path + kCopyTempSuffix;
    const int fd = ops.allow(Op::OpenCopy, temp)
                       ? ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600)
                       : -1;
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && ops.allow(Op::WriteCopy, temp);
    std::uint8_t chunk[65536];
    for (off_t at = 0; ok;) {
        const ssize_t got = ::pread(from, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = writeAll(fd, reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
        at += got;
    }
    ok = ok && ops.allow(Op::SyncCopy, temp) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    std::string target;
    if (ok) {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        ::localtime_r(&now, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        struct stat st {};
        for (int n = 0; n < 1000 && target.empty(); ++n) {
            std::string name = path + ".damaged-" + stamp;
            if (n) {
                name += '-';
                name += std::to_string(n);
            }
            if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT)
                target = std::move(name);
        }
        if (target.empty()) {
            ok = false;
            err = EEXIST;
        }
    }
    if (ok && (!ops.allow(Op::RenameCopy, target) || ::rename(temp.c_str(), target.c_str()) != 0)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        if (ops.allow(Op::RemoveCopy, temp))
            ::unlink(temp.c_str());
        *error = err == EEXIST && target.empty() ? "no free name for a copy" : std::strerror(err);
        return false;
    }
    // The copy's name must reach the disk before anything takes the file's place.
    ops.syncFolder(folder);
    *newName = target;
    return true;
}

bool makeFolder(const std::string& folder)
{
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        partial = folder.substr(0, pos);
        if (partial.empty())
            continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The most links followed from the store's name to its file, as the system
// follows at most so many in one path.
constexpr int kMaxLinks = 40;

// Where the store's file lies: `path` itself, or, where `path` is a symbolic
// link, the name its chain of links ends at, which need not exist yet (a
// link made before the first save). 0, or the errno: ELOOP for a loop or a
// chain too long.
int followLinks(const std::string& path, std::string* file)
{
    std::string at = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            *file = std::move(at);
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            *file = std::move(at);
            return 0;
        }
        std::string target(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 256, '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) >= target.size())
            return ENAMETOOLONG; // changed under us into something longer
        target.resize(static_cast<std::size_t>(n));
        if (target.empty())
            return ENOENT;
        if (target[0] != '/') {
            const std::size_t slash = at.rfind('/');
            target.insert(0, slash == std::string::npos ? std::string() : at.substr(0, slash + 1));
        }
        at = std::move(target);
    }
    return ELOOP;
}

// An exclusive lock on the lock file beside the store file for as long as it
// lives. It serialises every copy of the program, and every store of one.
// A lock file that cannot be made (a folder this user cannot write) is
// still locked when it exists and can be read; error() says why it is not
// held otherwise.
class FileLock {
public:
    explicit FileLock(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            error_ = errno;
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }
        if (fd_ < 0)
            return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

} // namespace

RegistryStore::RegistryStore(std::string folder) : folder_(std::move(folder)) {}

RegistryStore::~RegistryStore()
{
    std::lock_guard<std::mutex> lock(mutex_);
    flushLocked();
}

void RegistryStore::setWriteProbe(WriteProbe probe)
{
    std::lock_guard<std::mutex> lock(mutex_);
    probe_ = std::move(probe);
}

void RegistryStore::setFileOpGate(FileOpGate gate)
{
    std::lock_guard<std::mutex> lock(mutex_);
    gate_ = std::move(gate);
}

void RegistryStore::warnOnce(const std::string& message)
{
    if (warned_)
        return;
    warned_ = true;
    std::fprintf(stderr, "pelnora: %s\n", message.c_str());
}

void RegistryStore::loadLocked()
{
    if (loaded_)
        return;
    loaded_ = true;
    root_ = RegNode{};
    fileSizeKnown_ = false;
    knownValid_ = false;
    ++shape_;
    if (!folder_.empty())
        readFileLocked();
    if (!root_.child(kUserRoot)) {
        root_.makeChild(kUserRoot);
        fileSizeKnown_ = false;
    }
}

int RegistryStore::fileNameLocked(FileName* file) const
{
    const std::string name = folder_ + "/" + kFileName;
    file->path = name;
    const int err = followLinks(name, &file->path);
    file->shown = file->path == name ? name : name + " (a link to " + file->path + ")";
    const std::size_t slash = file->path.rfind('/');
    file->folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file->path.substr(0, slash);
    return err;
}

void RegistryStore::readFileLocked()
{
    if (!makeFolder(folder_)) {
        warnOnce("settings folder " + folder_ + " cannot be made (" + std::strerror(errno) +
                 "); starting from defaults");
        return;
    }
    FileName file;
    if (const int err = fileNameLocked(&file); err != 0) {
        // Wherever a broken chain of links was meant to lead, nothing is
        // written in its place.
        writable_ = false;
        warnOnce("settings file " + file.shown + " cannot be read (" + errorText(err) +
                 "); changes are kept for this run only");
        return;
    }
    const std::string& path = file.path;
    const std::string& shown = file.shown;
    // A link into a folder that is not there (a drive not mounted): the
    // store may be there later, so nothing is made in its place.
    struct stat folder {};
    if (const int err = ::stat(file.folder.c_str(), &folder) != 0 ? errno
                        : S_ISDIR(folder.st_mode)                 ? 0
                                                                  : ENOTDIR;
        err != 0) {
        writable_ = false;
        warnOnce("settings file " + shown + " leads into no folder (" + std::strerror(err) +
                 "); starting from defaults, changes will not be saved");
        return;
    }
    FileLock lock(path + ".lock");
    // A folder this run cannot write still holds the player's settings: they
    // are read (without the lock when there is none to take) and used, and
    // nothing is ever written back.
    std::string readOnly;
    if (!lock.held())
        readOnly = "settings lock file " + path + ".lock cannot be made (" + std::strerror(lock.error()) + ")";
    else if (::faccessat(AT_FDCWD, file.folder.c_str(), W_OK, AT_EACCESS) != 0)
        readOnly = "settings folder " + file.folder + " cannot be written (" + std::strerror(errno) + ")";
    if (!readOnly.empty())
        writable_ = false;
    ReadStopOnSignal signals;
    // A write killed before its rename leaves its temporary file behind, a
    // copy of the player's data or of a damaged file, whole or in part, that
    // nothing reads. They go now, under the lock, so no other copy is
    // writing them meanwhile.
    if (writable_) {
        const FolderOps ops{probe_, gate_};
        const std::string temp = path + kTempSuffix;
        if (ops.allow(FileOp::RemoveTemp, temp))
            ::unlink(temp.c_str());
        const std::string copyTemp = path + kCopyTempSuffix;
        if (ops.allow(FileOp::RemoveCopy, copyTemp))
            ::unlink(copyTemp.c_str());
    }

    std::vector<std::uint8_t> bytes;
    FileSig sig;
    RegReadReport report;
    const int err = readWholeFile(path, &bytes, &sig);
    const bool whole = err == 0 && readRegistryExport(bytes, root_, &report, signals.flag());
    signals.end();
    if (report.stopped) {
        // The program is ending: what was read is not all the player has,
        // so nothing is written over the file.
        root_ = RegNode{};
        writable_ = false;
        readStopped_ = true;
        warnOnce("settings file " + shown + " was not read to its end: the program was asked to end");
    } else if (err == ENOENT) {
        // first run
        known_ = FileSig{};
        knownValid_ = true;
        if (!readOnly.empty())
            warnOnce(readOnly + "; starting from defaults, changes will not be saved");
    } else if (err != 0) {
        // It may hold everything the player has; never write over it.
        writable_ = false;
        warnOnce("settings file " + shown + " cannot be read (" + errorText(err) +
                 "); changes are kept for this run only");
    } else if (!whole) {
        // Everything before the damage is the player's and is kept: what was
        // read takes the file's place at once, so that no copy of the program
        // starts from defaults in the meantime, and the file as it was is kept
        // beside it.
        const std::string what = "settings file " + shown + " is damaged (" + report.error + ")";
        const bool kept = report.keys > 0;
        const std::string read = kept ? "the " + std::to_string(report.keys) + " keys and " +
                                            std::to_string(report.values) + " values before the damage are read"
                                      : "starting from defaults";
        if (!kept)
            root_ = RegNode{};
        root_.makeChild(kUserRoot);
        // What was read of a file larger than the store is cut to fit: the
        // rest is only in the copy.
        const std::string rest = onlyInTheCopy(writable_ ? regTrimToFit(root_, kRegMaxFileSize) : 0);
        std::string copy;
        std::string error;
        if (!writable_) {
            warnOnce(what + "; " + read + ", changes are kept for this run only");
        } else if (!salvageLocked(file, root_, &copy, &error)) {
            // A later write would start from the damaged file and lose what was read.
            writable_ = false;
            warnOnce(what + "; " + read + ", changes will not be saved (" + error + ")");
        } else {
            warnOnce(what + "; kept as " + copy + ", " + read + rest);
        }
    } else if (!report.leftOut.empty() || fileSizeLocked() > kRegMaxFileSize) {
        // Writing the file again would lose that value for good, or a file
        // written tighter than the store writes (hex on long lines, say)
        // would be too large to write back, so that nothing would ever be
        // saved: the file is kept beside it as it is, and the run goes on
        // with everything else, cut to fit as a file past the limit is.
        const std::string what =
            "settings file " + shown + " " +
            (report.leftOut.empty()
                 ? tooLargeAsWritten(fileSizeLocked())
                 : "holds a value too large to keep (" + report.leftOut[0] +
                       (report.leftOut.size() > 1 ? ", and " + std::to_string(report.leftOut.size() - 1) + " more"
                                                  : std::string()) +
                       ")");
        const std::string read = report.leftOut.empty() ? "every setting is read" : "every other setting is read";
        root_.makeChild(kUserRoot);
        const std::string rest = onlyInTheCopy(writable_ ? regTrimToFit(root_, kRegMaxFileSize) : 0);
        fileSizeKnown_ = false;
        std::string copy;
        std::string error;
        if (!writable_) {
            warnOnce(what + "; " + read + ", changes will not be saved");
        } else if (!salvageLocked(file, root_, &copy, &error)) {
            writable_ = false;
            warnOnce(what + "; " + read + ", changes will not be saved (" + error + ")");
        } else {
            warnOnce(what + "; kept as " + copy + (rest.empty() ? ", " + read : rest));
        }
    } else {
        known_ = sig;
        knownValid_ = true;
        if (!readOnly.empty())
            warnOnce(readOnly + "; the saved settings are used, changes will not be saved");
    }
}

bool RegistryStore::salvageLocked(const FileName& file, const RegNode& salvaged, std::string* copy, std::string* error)
{
    const std::string& path = file.path;
    copy->clear();
    const int damaged = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (damaged < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // The copy of the damaged file is on the disk, written, synced and named
    // in its folder, before anything takes the file's place: a kill at any
    // moment leaves the damaged file or its copy. Without a copy the file
    // stays as it is.
    const FolderOps ops{probe_, gate_};
    const bool kept = keepCopy(file.folder, path, damaged, copy, error, ops);
    ::close(damaged);
    if (!kept) {
        *error = "no copy of it can be made: " + *error;
        return false;
    }
    if (!replaceFile(file.folder, path, writeRegistryExport(salvaged), error, ops)) {
        *error = "it cannot be replaced: " + *error;
        return false;
    }
    knownValid_ = statFile(path, &known_) == 0;
    error->clear();
    return true;
}

void RegistryStore::apply(RegNode& root, const Change& change, Undo* undo)
{
    if (undo) {
        *undo = Undo{};
        if (change.kind != Change::DeleteValue && change.kind != Change::DeleteTree) {
            // A key the change makes goes again with all it holds; a value
            // changed in a key that stands goes back to what it was.
            const RegNode* node = &root;
            for (std::size_t i = 0; node && i < change.path.size(); ++i) {
                node = node->child(change.path[i]);
                if (!node) {
                    undo->kind = Undo::RemoveKey;
                    undo->path.assign(change.path.begin(), change.path.begin() + static_cast<std::ptrdiff_t>(i + 1));
                }
            }
            if (node && change.kind != Change::MakeKey) {
                undo->path = change.path;
                if (const RegValueEntry* held = node->value(change.name)) {
                    undo->kind = Undo::RestoreValue;
                    undo->value = *held;
                } else {
                    undo->kind = Undo::RemoveLastValue;
                }
            }
        } else if (change.kind == Change::DeleteValue) {
            if (const RegNode* node = root.find(change.path))
                if (const RegValueEntry* held = node->value(change.name)) {
                    undo->kind = Undo::InsertValue;
                    undo->path = change.path;
                    undo->at = static_cast<std::size_t>(held - node->values.data());
                    undo->value = *held;
                }
        }
    }
    switch (change.kind) {
    case Change::MakeKey: root.make(change.path); break;
    case Change::SetValue:
        // A key another copy deleted meanwhile comes back rather than lose the value.
        root.make(change.path).setValue(change.name, change.type, change.data);
        break;
    case Change::DeleteValue:
        if (RegNode* node = root.find(change.path))
            node->removeValue(change.name);
        break;
    case Change::DeleteTree: {
        if (!undo) {
            root.remove(change.path);
            break;
        }
        // Taken out whole, to be put back as it was.
        std::vector<std::string> parent(change.path.begin(), change.path.end() - 1);
        RegNode* node = change.path.empty() ? nullptr : root.find(parent);
        auto it = node ? node->children.find(RegUnfolded{change.path.back()}) : decltype(node->children)::iterator{};
        if (node && it != node->children.end()) {
            undo->kind = Undo::PutBackTree;
            undo->path = std::move(parent);
            undo->tree = node->children.extract(it);
        }
        break;
    }
    case Change::AddDword:
    case Change::ChangeBits: {
        RegNode& node = root.make(change.path);
        std::uint32_t now = 0;
        if (const RegValueEntry* held = node.value(change.name); held && held->data.size() <= 4)
            for (std::size_t i = 0; i < held->data.size(); ++i)
                now |= static_cast<std::uint32_t>(held->data[i]) << (8 * i);
        if (change.kind == Change::AddDword) {
            const std::int64_t sum = static_cast<std::int32_t>(now) + change.delta;
            now = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::clamp(sum, change.lo, change.hi)));
        } else {
            now = (now & ~change.clearBits) | change.setBits;
        }
        node.setValue(change.name, static_cast<std::uint32_t>(RegType::Dword),
                      {static_cast<std::uint8_t>(now), static_cast<std::uint8_t>(now >> 8),
                       static_cast<std::uint8_t>(now >> 16), static_cast<std::uint8_t>(now >> 24)});
        break;
    }
    }
}

void RegistryStore::takeBack(RegNode& root, Undo& undo)
{
    if (undo.kind == Undo::RemoveKey) {
        root.remove(undo.path);
        return;
    }
    RegNode* node = undo.kind == Undo::Nothing ? nullptr : root.find(undo.path);
    if (!node)
        return;
    switch (undo.kind) {
    case Undo::RestoreValue: node->setValue(undo.value.name, undo.value.type, std::move(undo.value.data)); break;
    case Undo::RemoveLastValue: node->removeLastValue(); break;
    case Undo::InsertValue: node->insertValue(undo.at, std::move(undo.value)); break;
    case Undo::PutBackTree: node->children.insert(std::move(undo.tree)); break;
    case Undo::Nothing:
    case Undo::RemoveKey: break;
    }
}

std::int64_t RegistryStore::growth(const RegNode& root, const Change& change)
{
    // The names the writer will use: as stored where the keys stand, as
    // asked where the change makes them.
    std::vector<const std::string*> names;
    std::int64_t growth = 0;
    const RegNode* node = &root;
    for (const std::string& level : change.path) {
        node = node ? node->child(level) : nullptr;
        names.push_back(node ? &node->name : &level);
        if (!node && change.kind != Change::DeleteValue && change.kind != Change::DeleteTree)
            growth += static_cast<std::int64_t>(regKeyTextSize(names));
    }
    const RegValueEntry* held = node ? node->value(change.name) : nullptr;
    const std::int64_t heldSize = held ? static_cast<std::int64_t>(regValueTextSize(*held)) : 0;
    const std::string& name = held ? held->name : change.name;
    switch (change.kind) {
    case Change::MakeKey: break;
    case Change::SetValue:
        growth += static_cast<std::int64_t>(regValueTextSize({name, change.type, change.data})) - heldSize;
        break;
    case Change::AddDword:
    case Change::ChangeBits:
        // A number of any value writes as the same eight digits.
        growth += static_cast<std::int64_t>(
                      regValueTextSize({name, static_cast<std::uint32_t>(RegType::Dword), {0, 0, 0, 0}})) -
                  heldSize;
        break;
    case Change::DeleteValue: growth -= heldSize; break;
    case Change::DeleteTree:
        if (node) {
            names.pop_back();
            growth -= static_cast<std::int64_t>(regTreeTextSize(*node, names));
        }
        break;
    }
    return growth;
}

std::size_t RegistryStore::fileSizeLocked()
{
    if (!fileSizeKnown_) {
        fileSize_ = regExportSize(root_);
        fileSizeKnown_ = true;
    }
    return fileSize_;
}

std::size_t RegistryStore::fileSize()
{
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    return fileSizeLocked();
}

void RegistryStore::warnFull(const Change& change)
{
    if (warnedFull_)
        return;
    warnedFull_ = true;
    std::string what;
    for (std::size_t i = 1; i < change.path.size(); ++i)
        what += (i > 1 ? "\\" : "") + change.path[i];
    if (change.kind != Change::MakeKey)
        what += " \"" + change.name.substr(0, 64) + "\"";
    std::fprintf(stderr,
                 "pelnora: the settings file would grow past %zu MiB, the largest the game reads back: "
                 "%s is not saved, nor anything else that would make it larger\n",
                 kRegMaxFileSize >> 20, what.c_str());
}

RegStatus RegistryStore::record(RegHandle key, Change change)
{
    if (batchRefused_)
        return RegStatus::Full;
    // Counted only when the change grows the file, so a run that only
    // changes numbers never walks the tree to size it.
    const std::int64_t grows = growth(root_, change);
    if (grows > 0 && fileSizeLocked() + static_cast<std::size_t>(grows) > kRegMaxFileSize) {
        if (batchDepth_ > 0)
            refuseBatchLocked(change);
        else
            warnFull(change);
        return RegStatus::Full;
    }
    if (fileSizeKnown_)
        fileSize_ = static_cast<std::size_t>(static_cast<std::int64_t>(fileSize_) + grows);
    if (change.kind == Change::MakeKey || change.kind == Change::DeleteTree)
        ++shape_;
    if (batchDepth_ == 0)
        ++group_;
    change.group = group_;
    if (batchDepth_ > 0) {
        batchUndo_.emplace_back();
        apply(root_, change, &batchUndo_.back());
        batchUndo_.back().growth = grows;
    } else {
        apply(root_, change);
    }
    journal_.push_back(std::move(change));
    changed_.insert(key->folded);
    return RegStatus::Ok;
}

void RegistryStore::refuseBatchLocked(const Change& refused)
{
    // The player hears of what the batch was making: its first change that
    // grows the file, such as the key of a new profile.
    const Change* named = &refused;
    for (std::size_t i = 0; i < batchUndo_.size(); ++i)
        if (batchUndo_[i].growth > 0) {
            named = &journal_[batchStart_ + i];
            break;
        }
    warnFull(*named);
    std::int64_t grew = 0;
    for (std::size_t i = batchUndo_.size(); i-- > 0;) {
        takeBack(root_, batchUndo_[i]);
        grew += batchUndo_[i].growth;
    }
    if (fileSizeKnown_)
        fileSize_ = static_cast<std::size_t>(static_cast<std::int64_t>(fileSize_) - grew);
    journal_.erase(journal_.begin() + static_cast<std::ptrdiff_t>(batchStart_), journal_.end());
    batchUndo_.clear();
    batchRefused_ = true;
    ++shape_;
}

RegistryStore::Replay RegistryStore::replayLocked(RegNode& tree, std::size_t size)
{
    Replay replay;
    auto total = static_cast<std::int64_t>(size);
    for (std::size_t first = 0; first < journal_.size();) {
        const std::uint64_t group = journal_[first].group;
        std::size_t end = first;
        while (end < journal_.size() && journal_[end].group == group)
            ++end;
        std::vector<Undo> undo(end - first);
        std::int64_t grew = 0;
        for (std::size_t i = first; i < end; ++i) {
            const std::int64_t grows = growth(tree, journal_[i]);
            apply(tree, journal_[i], &undo[i - first]);
            undo[i - first].growth = grows;
            grew += grows;
        }
        if (grew > 0 && total + grew > static_cast<std::int64_t>(kRegMaxFileSize)) {
            for (std::size_t i = first; i < end; ++i)
                if (undo[i - first].growth > 0) {
                    warnFull(journal_[i]);
                    break;
                }
            for (std::size_t i = end; i-- > first;)
                takeBack(tree, undo[i - first]);
            ++replay.refused;
            replay.ownRefused = replay.ownRefused || group == group_;
        } else {
            total += grew;
            replay.kept.insert(replay.kept.end(), journal_.begin() + static_cast<std::ptrdiff_t>(first),
                               journal_.begin() + static_cast<std::ptrdiff_t>(end));
            if (group == group_ && batchDepth_ > 0)
                replay.openUndo = std::move(undo);
        }
        first = end;
    }
    return replay;
}

RegStatus RegistryStore::flush()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flushLocked();
}

RegStatus RegistryStore::flushLocked()
{
    if (journal_.empty()) {
        changed_.clear();
        return RegStatus::Ok;
    }
    if (folder_.empty()) {
        journal_.clear();
        changed_.clear();
        batchUndo_.clear();
        batchStart_ = 0;
        return RegStatus::Ok;
    }
    if (!writable_)
        return RegStatus::Failed;
    if (!makeFolder(folder_)) {
        warnOnce("settings folder " + folder_ + " cannot be made (" + std::strerror(errno) + ")");
        return RegStatus::Failed;
    }
    FileName file;
    if (const int err = fileNameLocked(&file); err != 0) {
        warnOnce("settings file " + file.shown + " cannot be read (" + errorText(err) + ")");
        return RegStatus::Failed;
    }
    const std::string& path = file.path;
    const std::string& shown = file.shown;
    FileLock fileLock(path + ".lock");
    if (!fileLock.held()) {
        warnOnce("settings file " + shown + " cannot be locked (" + std::strerror(fileLock.error()) + ")");
        return RegStatus::Failed;
    }

    // What the file holds now, which another copy may have changed since we
    // read it, with our own changes replayed over it. While it is the file
    // this store last read or wrote, that is the tree as it stands.
    FileSig now;
    int err = statFile(path, &now);
    if (err != 0) {
        warnOnce("settings file " + shown + " cannot be read (" + errorText(err) + ")");
        return RegStatus::Failed;
    }
    RegNode fresh;
    const RegNode* result = &root_;
    std::string salvage; // what is wrong with the file found, when it must be salvaged
    std::size_t taken = 0;
    Replay replay;
    if (!knownValid_ || now != known_) {
        result = &fresh;
        std::vector<std::uint8_t> bytes;
        err = readWholeFile(path, &bytes, &now);
        std::string why;
        std::vector<std::string> leftOut;
        if (err != 0 && err != ENOENT) {
            warnOnce("settings file " + shown + " cannot be read (" + errorText(err) + ")");
            return RegStatus::Failed;
        }
        const bool parsed = err != 0 || parseRegistryExport(bytes, fresh, &why, &leftOut);
        if (parsed && !leftOut.empty())
            // Another copy's hand-edited file: its huge value stays in the
            // copy kept of it, everything else is kept.
            salvage = "holds a value too large to keep (" + leftOut[0] + ")";
        if (!parsed) {
            salvage = "is damaged (" + why + ")";
            // Everything this copy knows is the best that is left.
            result = &root_;
        } else {
            // Written tighter than this store writes (hex on long lines, say),
            // a file can read whole and still be too large to write back:
            // what fits is kept, and the whole file in the copy.
            std::size_t size = regExportSize(fresh);
            if (size > kRegMaxFileSize) {
                if (salvage.empty())
                    salvage = tooLargeAsWritten(size);
                taken = regTrimToFit(fresh, kRegMaxFileSize);
                size = regExportSize(fresh);
            }
            // Each of our groups that no longer fits is refused alone.
            replay = replayLocked(fresh, size);
        }
    }

    std::string error;
    const FolderOps ops{probe_, gate_};
    if (!salvage.empty()) {
        std::string copy;
        if (!salvageLocked(file, *result, &copy, &error)) {
            warnOnce("settings file " + shown + " " + salvage + " and is not salvaged (" + error + ")");
            return RegStatus::Failed;
        }
        warnOnce("settings file " + shown + " " + salvage + "; kept as " + copy + onlyInTheCopy(taken));
    } else if (result == &fresh && replay.kept.empty()) {
        // Every change was refused: the file stays as it is.
        known_ = now;
        knownValid_ = true;
    } else if (const std::string text = writeRegistryExport(*result);
               !replaceFile(file.folder, path, text, &error, ops)) {
        warnOnce("settings file " + shown + " cannot be written (" + error + ")");
        return RegStatus::Failed;
    } else {
        knownValid_ = statFile(path, &known_) == 0;
        fileSize_ = text.size();
        fileSizeKnown_ = true;
    }
    if (result == &fresh) {
        root_ = std::move(fresh);
        root_.makeChild(kUserRoot);
        fileSizeKnown_ = false;
        ++shape_;
    }
    journal_.clear();
    changed_.clear();
    // What is written cannot be taken back.
    batchUndo_.clear();
    batchStart_ = 0;
    if (replay.ownRefused) {
        batchDropped_ = true;
        if (batchDepth_ > 0)
            batchRefused_ = true;
    }
    warned_ = false;
    return replay.refused > 0 ? RegStatus::Full : RegStatus::Ok;
}

RegStatus RegistryStore::refresh()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_ || folder_.empty()) {
        loadLocked();
        return RegStatus::Ok;
    }
    FileName file;
    if (fileNameLocked(&file) != 0)
        return RegStatus::Failed;
    const std::string& path = file.path;
    FileSig now;
    if (statFile(path, &now) != 0)
        return RegStatus::Failed;
    if (knownValid_ && now == known_)
        return RegStatus::Ok;
    FileLock fileLock(path + ".lock");
    std::vector<std::uint8_t> bytes;
    RegNode fresh;
    std::string why;
    std::vector<std::string> leftOut;
    const int err = readWholeFile(path, &bytes, &now);
    if (err == ENOENT)
        now = FileSig{};
    else if (err != 0 || !parseRegistryExport(bytes, fresh, &why, &leftOut) || !leftOut.empty())
        return RegStatus::Ok;
    const std::size_t size = regExportSize(fresh);
    if (size > kRegMaxFileSize)
        return RegStatus::Ok; // as a damaged file, for the next write to salvage
    Replay replay = replayLocked(fresh, size);
    root_ = std::move(fresh);
    root_.makeChild(kUserRoot);
    fileSizeKnown_ = false;
    ++shape_;
    known_ = now;
    knownValid_ = true;
    journal_ = std::move(replay.kept);
    if (batchDepth_ > 0 && !batchRefused_) {
        if (replay.ownRefused) {
            batchRefused_ = true;
            batchDropped_ = true;
            batchUndo_.clear();
        } else {
            batchUndo_ = std::move(replay.openUndo);
        }
        batchStart_ = journal_.size() - batchUndo_.size();
    }
    return RegStatus::Ok;
}

RegStatus RegistryStore::peekKey(std::string_view path,
                                 std::vector<std::pair<std::string, std::vector<std::uint8_t>>>* out)
{
    if (!out)
        return RegStatus::BadArgument;
    out->clear();
    std::vector<std::string> levels{kUserRoot};
    if (splitPath(path, &levels) != RegStatus::Ok)
        return RegStatus::BadArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    RegNode section;
    const RegNode* node = nullptr;
    std::vector<std::uint8_t> bytes;
    FileSig sig;
    if (loaded_ || folder_.empty()) {
        loadLocked();
        node = root_.find(levels);
    } else if (FileName file; fileNameLocked(&file) == 0 && readWholeFile(file.path, &bytes, &sig) == 0) {
        // The whole read's own parser over the whole file, keeping only this
        // key: the answer is what the whole read will hold of it.
        RegReadReport report;
        readRegistryExport(bytes, section, &report, nullptr, &levels);
        node = section.find(levels);
    }
    if (node)
        for (const RegValueEntry& v : node->values)
            out->emplace_back(v.name, v.data.vector());
    return RegStatus::Ok;
}

void RegistryStore::beginBatch()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (batchDepth_++ > 0)
        return;
    ++group_;
    batchStart_ = journal_.size();
    batchUndo_.clear();
    batchRefused_ = false;
    batchDropped_ = false;
}

RegStatus RegistryStore::endBatch()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (batchDepth_ > 0)
        --batchDepth_;
    if (batchDepth_ > 0)
        return RegStatus::Ok;
    batchUndo_.clear();
    const RegStatus written = flushLocked();
    // Full only when it is this batch that is not saved: another group
    // refused does not make this one unwritten.
    const bool refused = batchRefused_ || batchDropped_;
    batchRefused_ = false;
    batchDropped_ = false;
    if (refused)
        return RegStatus::Full;
    return written == RegStatus::Full ? RegStatus::Ok : written;
}

void RegistryStore::reset(std::string folder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    flushLocked();
    folder_ = std::move(folder);
    loaded_ = false;
    writable_ = true;
    readStopped_ = false;
    warned_ = false;
    knownValid_ = false;
    batchDepth_ = 0;
    batchStart_ = 0;
    batchUndo_.clear();
    batchRefused_ = false;
    batchDropped_ = false;
    ++shape_;
    root_ = RegNode{};
    fileSizeKnown_ = false;
    warnedFull_ = false;
    journal_.clear();
    changed_.clear();
}

template <class Use>
RegStatus RegistryStore::withKey(RegHandle key, Use&& use)
{
    if (!key || key->store != this)
        return RegStatus::BadArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    RegNode* node = nodeLocked(key);
    return node ? use(*node) : RegStatus::NotFound;
}

RegNode* RegistryStore::nodeLocked(RegHandle key)
{
    if (key->nodeShape != shape_) {
        key->node = root_.find(key->path);
        key->nodeShape = shape_;
    }
    return key->node;
}

RegStatus RegistryStore::openKey(RegHandle parent, std::string_view path, bool create, RegHandle* out)
{
    if (!out)
        return RegStatus::BadArgument;
    *out = nullptr;
    if (parent && parent->store != this)
        return RegStatus::BadArgument;
    std::vector<std::string> levels = parent ? parent->path : std::vector<std::string>{kUserRoot};
    std::size_t base = levels.size();
    RegStatus split = splitPath(path, &levels);
    if (split != RegStatus::Ok)
        return split;
    if (levels.size() > kRegMaxDepth + 1)
        return RegStatus::BadArgument;

    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    // The walk starts at the parent's key (levels[0] is the root's own name).
    RegNode* from = parent ? nodeLocked(parent) : &root_;
    if (!from)
        return RegStatus::NotFound;
    const std::size_t fromLevel = parent ? base : 0;
    RegNode* node = from;
    for (std::size_t i = fromLevel; node && i < levels.size(); ++i)
        node = node->child(levels[i]);

    auto* handle = new RegKeyHandle;
    handle->store = this;
    handle->folded = foldPath(levels);
    if (!node) {
        if (!create) {
            delete handle;
            return RegStatus::NotFound;
        }
        // Making keys removes none, so `from` stays.
        if (const RegStatus made = record(handle, Change{Change::MakeKey, levels, {}, 0, {}}); made != RegStatus::Ok) {
            delete handle;
            return made;
        }
    }
    // The handle keeps the names as stored, which may differ in case from the request.
    RegNode* walk = from;
    for (std::size_t i = fromLevel; i < levels.size(); ++i) {
        walk = walk->child(levels[i]);
        if (i >= base)
            levels[i] = walk->name;
    }
    handle->node = walk;
    handle->nodeShape = shape_;
    handle->path = std::move(levels);
    ++openCount_[handle->folded];
    *out = handle;
    return RegStatus::Ok;
}

void RegistryStore::closeKey(RegHandle key)
{
    if (!key || key->store != this)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = openCount_.find(key->folded);
        if (it != openCount_.end() && --it->second <= 0) {
            openCount_.erase(it);
            if (batchDepth_ == 0 && changed_.count(key->folded))
                flushLocked();
        }
    }
    delete key;
}

RegStatus RegistryStore::setValue(RegHandle key, std::string_view name, RegType type, const void* data,
                                  std::size_t size)
{
    if (!validValueName(name) || size > kRegMaxValueSize || (!data && size > 0))
        return RegStatus::BadArgument;
    return withKey(key, [&](RegNode& node) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // The same type and bytes again change nothing, and so write nothing.
        if (const RegValueEntry* held = node.value(name);
            held && held->type == static_cast<std::uint32_t>(type) && held->data.size() == size &&
            (size == 0 || std::memcmp(held->data.data(), bytes, size) == 0))
            return RegStatus::Ok;
        return record(key, Change{Change::SetValue, key->path, std::string(name), static_cast<std::uint32_t>(type),
                                  std::vector<std::uint8_t>(bytes, bytes + size)});
    });
}

RegStatus RegistryStore::addDword(RegHandle key, std::string_view name, std::int32_t delta, std::int32_t lo,
                                  std::int32_t hi)
{
    if (!validValueName(name) || lo > hi)
        return RegStatus::BadArgument;
    return withKey(key, [&](RegNode&) {
        if (delta == 0)
            return RegStatus::Ok;
        Change change{Change::AddDword, key->path, std::string(name), 0, {}};
        change.delta = delta;
        change.lo = lo;
        change.hi = hi;
        return record(key, std::move(change));
    });
}

RegStatus RegistryStore::changeBits(RegHandle key, std::string_view name, std::uint32_t set, std::uint32_t clear)
{
    if (!validValueName(name))
        return RegStatus::BadArgument;
    return withKey(key, [&](RegNode&) {
        if (set == 0 && clear == 0)
            return RegStatus::Ok;
        Change change{Change::ChangeBits, key->path, std::string(name), 0, {}};
        change.setBits = set;
        change.clearBits = clear & ~set;
        return record(key, std::move(change));
    });
}

RegStatus RegistryStore::queryValue(RegHandle key, std::string_view name, RegType* type, void* data, std::size_t* size)
{
    if (!size)
        return RegStatus::BadArgument;
    return withKey(key, [&](RegNode& node) {
        const RegValueEntry* value = node.value(name);
        if (!value)
            return RegStatus::NotFound;
        if (type)
            *type = static_cast<RegType>(value->type);
        if (data && value->data.size() > *size) {
            *size = value->data.size();
            return RegStatus::MoreData;
        }
        if (data && !value->data.empty())
            std::memcpy(data, value->data.data(), value->data.size());
        *size = value->data.size();
        return RegStatus::Ok;
    });
}

RegStatus RegistryStore::deleteValue(RegHandle key, std::string_view name)
{
    return withKey(key, [&](RegNode& node) {
        if (!node.value(name))
            return RegStatus::NotFound;
        return record(key, Change{Change::DeleteValue, key->path, std::string(name), 0, {}});
    });
}

RegStatus RegistryStore::queryKeyInfo(RegHandle key, RegKeyInfo* info)
{
    if (!info)
        return RegStatus::BadArgument;
    return withKey(key, [&](RegNode& node) {
        *info = RegKeyInfo{};
        info->subkeyCount = static_cast<std::uint32_t>(node.children.size());
        for (const auto& [folded, child] : node.children)
            info->longestSubkeyName = std::max(info->longestSubkeyName, child.name.size());
        info->valueCount = static_cast<std::uint32_t>(node.values.size());
        for (const RegValueEntry& v : node.values)
            info->longestValueName = std::max(info->longestValueName, v.name.size());
        return RegStatus::Ok;
    });
}

RegStatus RegistryStore::enumSubkey(RegHandle key, std::uint32_t index, std::string* name)
{
    if (!name)
        return RegStatus::BadArgument;
    return withKey(key, [&](RegNode& node) {
        auto it = node.children.end();
        if (index > 0 && key->enumShape == shape_ && key->enumIndex + 1 == index) {
            // The next one after the last answered: no keys came or went since.
            it = node.children.upper_bound(key->enumFolded);
        } else if (index < node.children.size()) {
            it = node.children.begin();
            std::advance(it, index);
        }
        if (it == node.children.end())
            return RegStatus::NoMoreItems;
        key->enumIndex = index;
        key->enumFolded = it->first;
        key->enumShape = shape_;
        *name = it->second.name;
        return RegStatus::Ok;
    });
}

RegStatus RegistryStore::deleteTree(RegHandle key, std::string_view path)
{
    std::vector<std::string> levels;
    RegStatus split = splitPath(path, &levels);
    if (split != RegStatus::Ok)
        return split;
    if (levels.empty())
        return RegStatus::BadArgument;
    return withKey(key, [&](RegNode& node) {
        if (!node.find(levels))
            return RegStatus::NotFound;
        std::vector<std::string> full = key->path;
        full.insert(full.end(), levels.begin(), levels.end());
        return record(key, Change{Change::DeleteTree, std::move(full), {}, 0, {}});
    });
}
