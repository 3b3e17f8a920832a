/*
 * Gives the registry's free functions their meaning by passing each to a RegistryStore. Calls on a
 * key use the store recorded in the handle, and a null handle gets BadArgument, or is ignored when
 * closing. Opening below a null parent, batches, flushing, refreshing and peeking use the
 * process's one store, which is made on first use and flushed at exit.
 */
#include "platform/Registry.h"

#include "platform/RegistryStore.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The folder named by PELNORA_HOME, else the game's per-user data folder.
std::string storeFolder()
{
    // The environment is read anew on each call, which lets regResetStore move to another folder.
    // A variable that is set but empty counts as unset.
    const char* home = std::getenv("PELNORA_HOME");
    if (home && *home) {
        std::string folder = home;
        // "/tmp/p//" becomes "/tmp/p", while the size test keeps a lone "/" whole.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    char* pref = SDL_GetPrefPath("Vantrel", "Pelnora 2");
    if (!pref) {
        std::fprintf(stderr, "pelnora: no folder for the settings (%s); they are not kept after this run\n",
                     SDL_GetError());
        return std::string();
    }
    // SDL allocated the path and the caller must free it, so it is copied first.
    std::string folder = pref;
    SDL_free(pref);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// atexit takes a function without a result, so the status of this last write is dropped.
void flushAtExit() { regFlush(); }

// Made on first use and never destroyed, so that the exit hook and late
// handles always find it.
RegistryStore& processStore()
{
    // The static's initialiser runs once even if several threads arrive together, so there is one
    // store and one exit hook.
    static RegistryStore* store = [] {
        auto* s = new RegistryStore(storeFolder());
        std::atexit(flushAtExit);
        return s;
    }();
    return *store;
}

RegistryStore* storeOf(RegHandle key) { return key ? key->store : nullptr; }

} // namespace

// A key opened below another lands in that parent's store; only a null parent selects the
// process's.
RegStatus regOpenKey(RegHandle parent, std::string_view path, bool create, RegHandle* out)
{
    RegistryStore& store = parent ? *parent->store : processStore();
    return store.openKey(parent, path, create, out);
}

void regCloseKey(RegHandle key)
{
    if (RegistryStore* store = storeOf(key))
        store->closeKey(key);
}

RegStatus regSetValue(RegHandle key, std::string_view name, RegType type, const void* data, std::size_t size)
{
    RegistryStore* store = storeOf(key);
    return store ? store->setValue(key, name, type, data, size) : RegStatus::BadArgument;
}

// The bytes are laid out by shifting, so the stored order does not depend on the machine:
// 0x12345678 becomes 78 56 34 12.
RegStatus regSetDword(RegHandle key, std::string_view name, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return regSetValue(key, name, RegType::Dword, bytes, 4);
}

// The view need not end in a zero byte, so the text is copied and one is added: "Bob" is stored as
// 4 bytes, an empty text as 1.
RegStatus regSetString(RegHandle key, std::string_view name, std::string_view text)
{
    std::string bytes(text);
    bytes += '\0';
    return regSetValue(key, name, RegType::String, bytes.data(), bytes.size());
}

// The change itself is handed on, not a sum worked out here: reading and then calling regSetDword
// would overwrite what another copy saved in between.
RegStatus regAddDword(RegHandle key, std::string_view name, std::int32_t delta, std::int32_t lo, std::int32_t hi)
{
    RegistryStore* store = storeOf(key);
    return store ? store->addDword(key, name, delta, lo, hi) : RegStatus::BadArgument;
}

RegStatus regChangeBits(RegHandle key, std::string_view name, std::uint32_t set, std::uint32_t clear)
{
    RegistryStore* store = storeOf(key);
    return store ? store->changeBits(key, name, set, clear) : RegStatus::BadArgument;
}

RegStatus regQueryValue(RegHandle key, std::string_view name, RegType* type, void* data, std::size_t* size)
{
    RegistryStore* store = storeOf(key);
    return store ? store->queryValue(key, name, type, data, size) : RegStatus::BadArgument;
}

RegStatus regDeleteValue(RegHandle key, std::string_view name)
{
    RegistryStore* store = storeOf(key);
    return store ? store->deleteValue(key, name) : RegStatus::BadArgument;
}

RegStatus regQueryKeyInfo(RegHandle key, RegKeyInfo* info)
{
    RegistryStore* store = storeOf(key);
    return store ? store->queryKeyInfo(key, info) : RegStatus::BadArgument;
}

RegStatus regEnumSubkey(RegHandle key, std::uint32_t index, std::string* name)
{
    RegistryStore* store = storeOf(key);
    return store ? store->enumSubkey(key, index, name) : RegStatus::BadArgument;
}

RegStatus regDeleteTree(RegHandle key, std::string_view path)
{
    RegistryStore* store = storeOf(key);
    return store ? store->deleteTree(key, path) : RegStatus::BadArgument;
}

// Takes no handle, since a batch covers the whole process's store.
void regBeginBatch() { processStore().beginBatch(); }

RegStatus regEndBatch() { return processStore().endBatch(); }

RegStatus regFlush() { return processStore().flush(); }

RegStatus regRefresh() { return processStore().refresh(); }

RegStatus regPeekKey(std::string_view path, std::vector<std::pair<std::string, std::vector<std::uint8_t>>>* out)
{
    return processStore().peekKey(path, out);
}

bool regReadStopped() { return processStore().readStopped(); }

void regSetWriteProbe(std::function<void(RegWriteStage)> probe) { processStore().setWriteProbe(std::move(probe)); }

// The store object stays and only its contents and folder are replaced, so the pointers in open
// handles remain valid and the exit hook is not registered twice.
void regResetStore() { processStore().reset(storeFolder()); }
