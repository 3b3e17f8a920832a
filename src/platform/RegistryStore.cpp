#include "platform/RegistryStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kUserRoot[] = "HKEY_CURRENT_USER";
constexpr char kFileName[] = "registry.reg";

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
// kNotRegularFile. A file past the size limit is cut one byte beyond it,
// which the parser then refuses.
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

// Replaces `path` so that a crash at any moment leaves either the old or the
// new file, never a part of one. `probe` (may be empty) hears each stage.
bool replaceFile(const std::string& folder, const std::string& path, const std::string& text, std::string* error,
                 const RegistryStore::WriteProbe& probe = {})
{
    auto reached = [&](RegistryStore::WriteStage stage) {
        if (probe)
            probe(stage);
    };
    std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    reached(RegistryStore::WriteStage::TempOpened);
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, text.data(), text.size());
    if (ok)
        reached(RegistryStore::WriteStage::TempWritten);
    ok = ok && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok)
        reached(RegistryStore::WriteStage::TempSynced);
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        *error = std::strerror(err);
        return false;
    }
    reached(RegistryStore::WriteStage::Renamed);
    // The rename itself must reach the disk too.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Moves a damaged file to a new name beside it, never replacing anything.
bool moveAside(const std::string& path, std::string* newName)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    for (int n = 0; n < 1000; ++n) {
        std::string target = path + ".damaged-" + stamp;
        if (n) {
            target += '-';
            target += std::to_string(n);
        }
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            *newName = target;
            return true;
        }
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without an atomic no-replace rename.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            *newName = target;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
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

std::string RegistryStore::file() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return folder_.empty() ? std::string() : folder_ + "/" + kFileName;
}

void RegistryStore::setWriteProbe(WriteProbe probe)
{
    std::lock_guard<std::mutex> lock(mutex_);
    probe_ = std::move(probe);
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
    knownValid_ = false;
    ++shape_;
    if (!folder_.empty())
        readFileLocked();
    root_.makeChild(kUserRoot);
}

void RegistryStore::readFileLocked()
{
    const std::string path = folder_ + "/" + kFileName;
    if (!makeFolder(folder_)) {
        warnOnce("settings folder " + folder_ + " cannot be made (" + std::strerror(errno) +
                 "); starting from defaults");
        return;
    }
    FileLock lock(path + ".lock");
    // A folder this run cannot write still holds the player's settings: they
    // are read (without the lock when there is none to take) and used, and
    // nothing is ever written back.
    std::string readOnly;
    if (!lock.held())
        readOnly = "settings lock file " + path + ".lock cannot be made (" + std::strerror(lock.error()) + ")";
    else if (::faccessat(AT_FDCWD, folder_.c_str(), W_OK, AT_EACCESS) != 0)
        readOnly = "settings folder " + folder_ + " cannot be written (" + std::strerror(errno) + ")";
    if (!readOnly.empty())
        writable_ = false;

    std::vector<std::uint8_t> bytes;
    FileSig sig;
    const int err = readWholeFile(path, &bytes, &sig);
    RegReadReport report;
    if (err == ENOENT) {
        // first run
        known_ = FileSig{};
        knownValid_ = true;
        if (!readOnly.empty())
            warnOnce(readOnly + "; starting from defaults, changes will not be saved");
    } else if (err != 0) {
        // It may hold everything the player has; never write over it.
        writable_ = false;
        warnOnce("settings file " + path + " cannot be read (" + errorText(err) +
                 "); changes are kept for this run only");
    } else if (!readRegistryExport(bytes, root_, &report)) {
        // Everything before the damage is the player's and is kept; the file
        // goes aside whole, and what was read takes its place at once, so
        // that no copy of the program starts from defaults in the meantime.
        const std::string what = "settings file " + path + " is damaged (" + report.error + ")";
        const bool kept = report.keys > 0;
        const std::string read = kept ? "the " + std::to_string(report.keys) + " keys and " +
                                            std::to_string(report.values) + " values before the damage are read"
                                      : "starting from defaults";
        if (!kept)
            root_ = RegNode{};
        std::string aside;
        std::string error;
        if (writable_ && moveAside(path, &aside)) {
            if (!kept) {
                known_ = FileSig{};
                knownValid_ = true;
                warnOnce(what + "; kept as " + aside + ", " + read);
            } else if (replaceAfterSalvage(path, &error)) {
                warnOnce(what + "; kept as " + aside + ", " + read);
            } else {
                // A later write would start from the missing file and lose what was read.
                writable_ = false;
                warnOnce(what + "; kept as " + aside + ", " + read + ", changes will not be saved (" + path +
                         " cannot be written: " + error + ")");
            }
        } else {
            writable_ = false;
            warnOnce(what + " and cannot be moved aside; " + read + ", changes are kept for this run only");
        }
    } else if (!report.leftOut.empty()) {
        // Writing the file again would lose that value for good: the file
        // goes aside whole, and the run goes on with everything else in it.
        const std::string what =
            "settings file " + path + " holds a value too large to keep (" + report.leftOut[0] +
            (report.leftOut.size() > 1 ? ", and " + std::to_string(report.leftOut.size() - 1) + " more"
                                       : std::string()) +
            ")";
        std::string aside;
        std::string error;
        if (writable_ && moveAside(path, &aside)) {
            if (replaceAfterSalvage(path, &error)) {
                warnOnce(what + "; kept as " + aside + ", every other setting is read");
            } else {
                writable_ = false;
                warnOnce(what + "; kept as " + aside + ", every other setting is read, changes will not be saved (" +
                         path + " cannot be written: " + error + ")");
            }
        } else {
            writable_ = false;
            warnOnce(what + "; every other setting is read, changes will not be saved");
        }
    } else {
        known_ = sig;
        knownValid_ = true;
        if (!readOnly.empty())
            warnOnce(readOnly + "; the saved settings are used, changes will not be saved");
    }
}

bool RegistryStore::replaceAfterSalvage(const std::string& path, std::string* error)
{
    root_.makeChild(kUserRoot);
    if (!replaceFile(folder_, path, writeRegistryExport(root_), error, probe_))
        return false;
    knownValid_ = statFile(path, &known_) == 0;
    return true;
}

void RegistryStore::apply(RegNode& root, const Change& change)
{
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
    case Change::DeleteTree: root.remove(change.path); break;
    }
}

void RegistryStore::record(RegHandle key, Change change)
{
    if (change.kind == Change::MakeKey || change.kind == Change::DeleteTree)
        ++shape_;
    apply(root_, change);
    journal_.push_back(std::move(change));
    changed_.insert(key->folded);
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
        return RegStatus::Ok;
    }
    if (!writable_)
        return RegStatus::Failed;
    std::string path = folder_ + "/" + kFileName;
    if (!makeFolder(folder_)) {
        warnOnce("settings folder " + folder_ + " cannot be made (" + std::strerror(errno) + ")");
        return RegStatus::Failed;
    }
    FileLock fileLock(path + ".lock");
    if (!fileLock.held()) {
        warnOnce("settings file " + path + " cannot be locked (" + std::strerror(errno) + ")");
        return RegStatus::Failed;
    }

    // What the file holds now, which another copy may have changed since we
    // read it, with our own changes replayed over it. While it is the file
    // this store last read or wrote, that is the tree as it stands.
    FileSig now;
    int err = statFile(path, &now);
    if (err != 0) {
        warnOnce("settings file " + path + " cannot be read (" + errorText(err) + ")");
        return RegStatus::Failed;
    }
    RegNode fresh;
    const RegNode* result = &root_;
    if (!knownValid_ || now != known_) {
        result = &fresh;
        std::vector<std::uint8_t> bytes;
        err = readWholeFile(path, &bytes, &now);
        std::string why;
        std::vector<std::string> leftOut;
        if (err != 0 && err != ENOENT) {
            warnOnce("settings file " + path + " cannot be read (" + errorText(err) + ")");
            return RegStatus::Failed;
        }
        const bool parsed = err != 0 || parseRegistryExport(bytes, fresh, &why, &leftOut);
        if (parsed && !leftOut.empty()) {
            // Another copy's hand-edited file: its huge value stays in the copy
            // set aside, everything else is kept.
            std::string aside;
            if (!moveAside(path, &aside)) {
                writable_ = false;
                warnOnce("settings file " + path + " holds a value too large to keep (" + leftOut[0] +
                         ") and cannot be moved aside");
                return RegStatus::Failed;
            }
            warnOnce("settings file " + path + " holds a value too large to keep (" + leftOut[0] + "); kept as " +
                     aside);
        }
        if (!parsed) {
            std::string aside;
            if (!moveAside(path, &aside)) {
                writable_ = false;
                warnOnce("settings file " + path + " is damaged (" + why + ") and cannot be moved aside");
                return RegStatus::Failed;
            }
            warnOnce("settings file " + path + " is damaged (" + why + "); kept as " + aside);
            // Everything this copy knows is the best that is left.
            result = &root_;
        } else {
            for (const Change& change : journal_)
                apply(fresh, change);
        }
    }

    std::string error;
    if (!replaceFile(folder_, path, writeRegistryExport(*result), &error, probe_)) {
        warnOnce("settings file " + path + " cannot be written (" + error + ")");
        return RegStatus::Failed;
    }
    knownValid_ = statFile(path, &known_) == 0;
    if (result == &fresh) {
        root_ = std::move(fresh);
        root_.makeChild(kUserRoot);
        ++shape_;
    }
    journal_.clear();
    changed_.clear();
    warned_ = false;
    return RegStatus::Ok;
}

void RegistryStore::beginBatch()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++batchDepth_;
}

RegStatus RegistryStore::endBatch()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (batchDepth_ > 0)
        --batchDepth_;
    return batchDepth_ == 0 ? flushLocked() : RegStatus::Ok;
}

void RegistryStore::reset(std::string folder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    flushLocked();
    folder_ = std::move(folder);
    loaded_ = false;
    writable_ = true;
    warned_ = false;
    knownValid_ = false;
    batchDepth_ = 0;
    ++shape_;
    root_ = RegNode{};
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
    RegNode* node = root_.find(key->path);
    return node ? use(*node) : RegStatus::NotFound;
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
    if (parent && !root_.find(parent->path))
        return RegStatus::NotFound;

    auto* handle = new RegKeyHandle;
    handle->store = this;
    handle->folded = foldPath(levels);
    RegNode* node = root_.find(levels);
    if (!node) {
        if (!create) {
            delete handle;
            return RegStatus::NotFound;
        }
        record(handle, Change{Change::MakeKey, levels, {}, 0, {}});
    }
    // The handle keeps the names as stored, which may differ in case from the request.
    RegNode* walk = &root_;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        walk = walk->child(levels[i]);
        if (i >= base)
            levels[i] = walk->name;
    }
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
        record(key, Change{Change::SetValue, key->path, std::string(name), static_cast<std::uint32_t>(type),
                           std::vector<std::uint8_t>(bytes, bytes + size)});
        return RegStatus::Ok;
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
        record(key, Change{Change::DeleteValue, key->path, std::string(name), 0, {}});
        return RegStatus::Ok;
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
            info->longestSubkeyName = std::max(info->longestSubkeyName, child->name.size());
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
        *name = it->second->name;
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
        record(key, Change{Change::DeleteTree, std::move(full), {}, 0, {}});
        return RegStatus::Ok;
    });
}
