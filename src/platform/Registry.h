#pragma once
// The per-user registry: a tree of keys holding typed values, kept in one
// plain-text registry export in the player's data folder.
//
// - Keys are addressed by backslash-separated paths, below the current user's
//   root or below an open key. Key and value names compare ignoring ASCII case
//   ("Bob" and "bob" are one key) and may hold any byte except 0; a key name
//   cannot hold a backslash, which separates the levels.
// - A value is a type and its raw bytes. Reads answer the bytes whatever the
//   type; a read into a buffer smaller than the value fails and delivers
//   nothing.
// - Subkeys enumerate by index in one stable order (names ignoring case).
// - Every function may be called from any thread.
// - Changes reach the file when the last handle to a changed key closes, on
//   regFlush, at the end of a batch and at exit. A value set to what it
//   already holds is no change.
// - The file never grows past the largest file the store reads back
//   (kRegMaxFileSize, 64 MiB): a change that would make it larger (a new
//   key, a new or longer value) is refused with Full, changes nothing and
//   is said once on stderr; changes that keep or shrink it still go through.
//   In a batch, such a change refuses the whole batch. Another running copy
//   of the program writing the same file loses none of its changes to ours,
//   nor we to it; a batch, or a change made outside one, that no longer fits
//   the file as the other copy left it is refused alone when written.
//
// The file lives in the folder named by the environment variable PELNORA_HOME
// when it is set, otherwise in the per-user data folder of the game. Where it
// is a symbolic link, the file the links lead to is read and replaced in its
// own folder, and the links stay.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Value types. Any other 32-bit number is kept and answered as it is.
enum class RegType : std::uint32_t {
    None = 0,
    String = 1, // text plus its terminating zero byte
    ExpandString = 2,
    Binary = 3,
    Dword = 4, // 4 bytes, little-endian
    DwordBigEndian = 5,
    Link = 6,
    MultiString = 7,
    Qword = 11,
};

enum class RegStatus {
    Ok,
    NotFound,    // no such key or value (or the handle's key was deleted)
    MoreData,    // the buffer is smaller than the value; nothing was copied
    NoMoreItems, // enumeration index past the last subkey
    BadArgument, // null handle, empty path level, zero byte in a name, too large
    Failed,      // the store cannot be used
    Full,        // the change would make the file larger than the store reads back; nothing changed
};

// An open key. Null stands for the current user's root where a parent is asked.
struct RegKeyHandle;
using RegHandle = RegKeyHandle*;

struct RegKeyInfo {
    std::uint32_t subkeyCount = 0;
    std::size_t longestSubkeyName = 0; // in bytes, without a terminator
    std::uint32_t valueCount = 0;
    std::size_t longestValueName = 0;
};

// Opens the key at `path` below `parent` (null: the current user's root).
// With `create`, missing levels are made; without, a missing key is NotFound.
// An empty path opens `parent` itself again. On success *out is a new handle
// that must be closed with regCloseKey; on failure *out is null.
RegStatus regOpenKey(RegHandle parent, std::string_view path, bool create, RegHandle* out);

// Closes a handle (null is ignored). Writes the store when this was the last
// open handle on a key that has unwritten changes.
void regCloseKey(RegHandle key);

// Stores `size` bytes as the value `name` (empty: the key's default value).
RegStatus regSetValue(RegHandle key, std::string_view name, RegType type, const void* data, std::size_t size);
RegStatus regSetDword(RegHandle key, std::string_view name, std::uint32_t value);
// Stores the text and its terminating zero byte as a String value.
RegStatus regSetString(RegHandle key, std::string_view name, std::string_view text);

// Changes that merge with another running copy's change to the same value
// instead of replacing it. Each is applied, when the store is written, to the
// value as the file holds it then, read as regQueryValue answers a number
// (its first four bytes, little-endian; missing or longer: 0), and stores a
// Dword. regAddDword adds `delta` and keeps the sum within lo..hi, so two
// copies that each spend or earn keep both changes; regChangeBits sets the
// bits `set` and clears the bits `clear`, keeping the others as they are.
RegStatus regAddDword(RegHandle key, std::string_view name, std::int32_t delta, std::int32_t lo, std::int32_t hi);
RegStatus regChangeBits(RegHandle key, std::string_view name, std::uint32_t set, std::uint32_t clear);

// Reads the value `name`. On entry *size is the capacity of `data`; `data` may
// be null to ask only the size and type. On Ok, *size is the number of bytes
// stored (and copied). On MoreData, *size is the value's size and `data` is
// untouched. `type` may be null.
RegStatus regQueryValue(RegHandle key, std::string_view name, RegType* type, void* data, std::size_t* size);

RegStatus regDeleteValue(RegHandle key, std::string_view name);

// Counts and longest names of the key's subkeys and values.
RegStatus regQueryKeyInfo(RegHandle key, RegKeyInfo* info);

// The name of the subkey at `index` in the stable order (ASCII case folded,
// then bytes). NoMoreItems past the end.
RegStatus regEnumSubkey(RegHandle key, std::uint32_t index, std::string* name);

// Deletes the key at `path` below `key` with all its subkeys and values.
// An empty path is BadArgument (a key never deletes itself).
RegStatus regDeleteTree(RegHandle key, std::string_view path);

// A batch groups changes into one write of the file: while one is open,
// closing keys writes nothing, and when the outermost batch ends everything
// unwritten is written at once, so a save made of many keys is on disk whole
// or not at all. A change refused for want of room takes back the batch's
// earlier changes and refuses its later ones: the batch is kept whole or not
// at all. Batches nest; every begin needs its end. A batch is the whole
// process's: another thread's closes wait for its end too.
void regBeginBatch();
// For the outermost batch: Full when the batch was refused for want of room
// (in this copy, or in the file another copy wrote meanwhile; nothing of it
// is kept), Failed when the file could not be written (the changes are then
// kept for the next write).
RegStatus regEndBatch();

// The values of the key at `path` below the current user's root as the file
// holds them, in *out (empty when there is no such key), read before and
// without building the whole store: the file is read by the whole read's own
// parser keeping only that key, so the answer is always what the whole read
// will hold of it (a damaged line before the key, a later deletion of it, a
// file cut short), at a fraction of its cost and memory. Once the store has
// been read, its values answer. Nothing is written.
RegStatus regPeekKey(std::string_view path, std::vector<std::pair<std::string, std::vector<std::uint8_t>>>* out);

// Whether SIGTERM or SIGINT came while the store's file was read, ending the
// read early: the program is ending, the store holds nothing of the file and
// is never written in this run.
bool regReadStopped();

// Reads the file again when another copy of the program (or an editor)
// replaced it since this process last read or wrote it, with this process's
// unwritten changes kept over it, so that what the other copy saved shows.
// A damaged file is left for the next write to salvage.
RegStatus regRefresh();

// Writes every unwritten change now. Failed when the file could not be written;
// the changes are then kept for the next attempt. Full when some of them no
// longer fit the file another copy wrote meanwhile: those are dropped, the
// rest written.
RegStatus regFlush();

// Writes the store and forgets it, so that the next call finds its file again
// from the environment. Handles stay usable. Tests use it after changing
// PELNORA_HOME.
void regResetStore();

// The stages of one replacement of the store file, in their order.
enum class RegWriteStage { TempOpened, TempWritten, TempSynced, Renamed };
// Test seam: `probe` (empty: none) hears each stage of every write of this
// process's store, on the writing thread with the store locked.
void regSetWriteProbe(std::function<void(RegWriteStage)> probe);
