#pragma once
// One registry store over one file. The program uses a single store for the
// whole process (see Registry.h); tests make more than one over the same
// folder to play two running copies of the program.
//
// Every change is applied to the tree in memory and recorded in a journal.
// Writing takes an exclusive lock on a lock file beside the store file,
// re-reads the file when another copy replaced it since this store last read
// or wrote it, replays only the journal of this store over what it read, and
// replaces the file through a temporary file, fsync and rename. So another
// copy's changes written meanwhile are kept, and ours are never lost to it.
//
// The journal is replayed in groups: a batch, or one change made outside a
// batch. A group that would make the file read afresh larger than the
// largest file read is refused whole and dropped; the others are written.
#include "platform/Registry.h"
#include "platform/RegistryTree.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class RegistryStore;

// What a RegHandle points to: the key's path from the top of the tree (the
// first level is the root's own name), so handles survive the tree being
// replaced by a fresh read of the file.
struct RegKeyHandle {
    RegistryStore* store = nullptr;
    std::vector<std::string> path;
    std::string folded; // the path with every level folded, for counting handles
    // Where the last enumeration of subkeys stood, so that asking for the
    // next index costs no walk from the first subkey.
    std::uint32_t enumIndex = 0;
    std::string enumFolded;
    std::uint64_t enumShape = 0; // the store's shape count it was valid for; 0: none
    // The key itself while the store's shape count is `nodeShape`: no key
    // was removed and the tree was not replaced since, so it still stands.
    RegNode* node = nullptr;
    std::uint64_t nodeShape = 0;
};

class RegistryStore {
public:
    // `folder` holds the file; empty keeps everything in memory only.
    explicit RegistryStore(std::string folder);
    // Writes what is unwritten. Every handle of this store must be closed.
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // The operations of Registry.h; a null parent is the current user's root.
    RegStatus openKey(RegHandle parent, std::string_view path, bool create, RegHandle* out);
    void closeKey(RegHandle key);
    RegStatus setValue(RegHandle key, std::string_view name, RegType type, const void* data, std::size_t size);
    RegStatus addDword(RegHandle key, std::string_view name, std::int32_t delta, std::int32_t lo, std::int32_t hi);
    RegStatus changeBits(RegHandle key, std::string_view name, std::uint32_t set, std::uint32_t clear);
    RegStatus queryValue(RegHandle key, std::string_view name, RegType* type, void* data, std::size_t* size);
    RegStatus deleteValue(RegHandle key, std::string_view name);
    RegStatus queryKeyInfo(RegHandle key, RegKeyInfo* info);
    RegStatus enumSubkey(RegHandle key, std::uint32_t index, std::string* name);
    RegStatus deleteTree(RegHandle key, std::string_view path);
    RegStatus flush();
    RegStatus refresh();
    RegStatus peekKey(std::string_view path, std::vector<std::pair<std::string, std::vector<std::uint8_t>>>* out);
    // See regBeginBatch and regEndBatch.
    void beginBatch();
    RegStatus endBatch();

    // Writes, then forgets the tree and points the store at another folder.
    void reset(std::string folder);

    // The size of the file the store would write now: never more than
    // kRegMaxFileSize once the file is this store's own.
    std::size_t fileSize();

    // Whether a signal ended the read of the file (see regReadStopped).
    bool readStopped() const { return readStopped_; }

    // Test seam: hears each stage of replacing the file, on the writing
    // thread with the store locked, so that a test can stop a writer at an
    // exact moment of a write (and kill it there).
    using WriteStage = RegWriteStage;
    using WriteProbe = std::function<void(WriteStage)>;
    void setWriteProbe(WriteProbe probe);

    // The operations by which the store changes its folder.
    enum class FileOp {
        OpenTemp,
        WriteTemp,
        SyncTemp,
        CloseTemp,
        Rename,
        SyncFolder,
        RemoveTemp,
        OpenCopy,
        WriteCopy,
        SyncCopy,
        CloseCopy,
        RenameCopy,
        RemoveCopy
    };
    // Test seam: asked before each operation on the folder, with the file's
    // path; when it answers false the operation is not made and fails. A gate
    // that refuses everything from the n-th operation on leaves the folder
    // as a kill before that operation would.
    using FileOpGate = std::function<bool(FileOp, const std::string&)>;
    void setFileOpGate(FileOpGate gate);

private:
    struct Change {
        enum Kind { MakeKey, SetValue, DeleteValue, DeleteTree, AddDword, ChangeBits } kind;
        std::vector<std::string> path;
        std::string name;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        // AddDword: the sum's bounds and the delta; ChangeBits: the bits set and cleared.
        std::int64_t delta = 0, lo = 0, hi = 0;
        std::uint32_t setBits = 0, clearBits = 0;
        // The group it belongs to: its batch's number, or a number of its own.
        std::uint64_t group = 0;
    };

    // How to take one applied change back, so that a group refused part way
    // leaves the tree as it was before the group.
    struct Undo {
        enum Kind { Nothing, RemoveKey, RestoreValue, RemoveLastValue, InsertValue, PutBackTree } kind = Nothing;
        // RemoveKey: the first key the change made; PutBackTree: the key the tree was taken from.
        std::vector<std::string> path;
        std::string name;                            // RestoreValue, RemoveLastValue: the value's name
        std::size_t at = 0;                          // InsertValue: where the value stood among its key's values
        RegValueEntry value;                         // RestoreValue, InsertValue: the value as it was
        decltype(RegNode::children)::node_type tree; // PutBackTree: the key taken out, with all below it
        std::int64_t growth = 0;                     // what the change added to the file's text
    };

    // What identifies one version of the store file: a writer always puts a
    // new file in its place, and an editor changes its times.
    struct FileSig {
        bool exists = false;
        std::uint64_t dev = 0, ino = 0, size = 0;
        std::int64_t mtimeNs = 0, ctimeNs = 0;
        bool operator==(const FileSig&) const = default;
    };

    // The store's file. Its name in the folder may be a symbolic link (to a
    // store kept elsewhere): the store then reads and replaces the file the
    // links lead to, in that file's own folder, which also holds the lock,
    // the temporary files and the copies of a damaged file, so the links
    // stay as they are.
    struct FileName {
        std::string path;   // where the file lies, once links are followed
        std::string folder; // the folder it lies in
        std::string shown;  // what messages call it: the name, and where it leads
    };
    // 0, or the errno of a chain of links that cannot be followed (a loop).
    int fileNameLocked(FileName* file) const;

    void loadLocked();
    void readFileLocked();
    // Keeps the damaged file's bytes as they are in a copy beside it (written
    // and synced under a temporary name, then named), then puts what was read
    // of it in its place (written whole and renamed over it). *copy is the copy's name. False, with the reason,
    // when either could not be made; without a copy the file is left as it is.
    bool salvageLocked(const FileName& file, const RegNode& salvaged, std::string* copy, std::string* error);
    RegStatus flushLocked();
    // Checks the handle, then under the store's lock hands its key to `use`
    // and answers what `use` answers; NotFound when the key is gone.
    template <class Use>
    RegStatus withKey(RegHandle key, Use&& use);
    // The handle's key in the tree, or null when it is gone.
    RegNode* nodeLocked(RegHandle key);
    // Applies the change and keeps it for the next write; Full, changing
    // nothing, when it would make the file larger than the reader takes. In
    // a batch, Full takes back the batch's changes made so far and refuses
    // the rest of the batch: a batch is kept whole or not at all.
    RegStatus record(RegHandle key, Change change);
    // Takes back the open batch's changes and refuses its later ones.
    void refuseBatchLocked(const Change& refused);
    // How many bytes the change adds to the text of `root` (less than 0: takes).
    static std::int64_t growth(const RegNode& root, const Change& change);
    // The size of the file's text for the tree as it stands.
    std::size_t fileSizeLocked();
    // Applies the change to `root`; with `undo`, also says how to take it back.
    static void apply(RegNode& root, const Change& change, Undo* undo = nullptr);
    static void takeBack(RegNode& root, Undo& undo);
    // What a replay of the journal over a fresh read kept and refused.
    struct Replay {
        std::vector<Change> kept;   // the changes of the groups kept, in their order
        std::vector<Undo> openUndo; // how to take back the open batch's changes, when kept
        std::size_t refused = 0;    // groups refused
        bool ownRefused = false;    // the latest group (the open or last batch) among them
    };
    // Replays the journal over `tree`, a fresh read of the file whose text
    // is `size` bytes: each group whole, or not at all when the text would
    // pass the largest file read.
    Replay replayLocked(RegNode& tree, std::size_t size);
    // Says once on stderr that a change is not saved for want of room.
    void warnFull(const Change& change);
    void warnOnce(const std::string& message);

    mutable std::mutex mutex_;
    std::string folder_;
    bool loaded_ = false;
    // False after an unreadable file could not be moved aside, or when the
    // folder cannot be written: the file is never replaced, so changes stay
    // in memory for this run.
    bool writable_ = true;
    bool readStopped_ = false;
    bool warned_ = false;
    RegNode root_;
    // The file as this store last read or wrote it; while it is still the
    // same, the tree is that file with the journal replayed over it.
    FileSig known_;
    bool knownValid_ = false;
    // Counts changes to which keys exist, for the enumeration positions and
    // the keys the handles keep; every removal of a key and every new tree
    // counts one.
    std::uint64_t shape_ = 1;
    // The size of writeRegistryExport(root_), while known.
    std::size_t fileSize_ = 0;
    bool fileSizeKnown_ = false;
    bool warnedFull_ = false;
    int batchDepth_ = 0;
    // The group of the changes made now: the open batch's, or the last
    // change's own.
    std::uint64_t group_ = 0;
    // The open batch's changes: the first of them in the journal, how to
    // take each back, and whether the batch was refused.
    std::size_t batchStart_ = 0;
    std::vector<Undo> batchUndo_;
    bool batchRefused_ = false;
    // Whether the last replay refused the open batch's group.
    bool batchDropped_ = false;
    std::vector<Change> journal_;
    std::map<std::string, int> openCount_; // by folded key path
    std::set<std::string> changed_;        // folded paths of handles with unwritten changes
    WriteProbe probe_;
    FileOpGate gate_;
};
