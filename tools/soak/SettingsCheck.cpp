// soak-settings FOLDER [SAVED...]: checks the settings file a run of the
// game left in FOLDER (its PELNORA_HOME). The file must read whole with the
// store's own reader (not damaged, not cut short, no value left out), no
// damaged copy may lie beside it, and the settings and the profile list
// must read through the store as the game reads them. The last part runs on
// a copy of the folder in a temporary folder, for reading the list can write
// stamps back.
// SAVED are copies of the store file taken while the run went on and after
// it ended, oldest first: the last of them that reads whole is what the run
// saved, and every profile it holds must be listed as the next start reads
// the store, with the same money, completed levels, stars and shop
// features (a kill may lose only what was not yet saved).
// soak-settings FOLDER [SAVED...] --or EARLIER: a save was under way at the
// kill (its file renamed over the store, the folder not yet synced), so the
// store may hold that save, the last of SAVED, or what the store held
// before it, EARLIER; either whole passes.
// Prints what it read; exits 0 when all holds, 1 when not, 2 on a wrong
// command line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/RegKey.h"
#include "engine/Settings.h"
#include "platform/Registry.h"
#include "platform/RegistryTree.h"
#include "state/Profile.h"

namespace fs = std::filesystem;

namespace {

std::string narrow(const char16_t* s)
{
    std::string out;
    for (; s && *s; ++s)
        out += *s < 0x80 ? static_cast<char>(*s) : '?';
    return out;
}

std::vector<std::uint8_t> fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The values of a profile the comparison holds to: its key below the
// profile's own ("" for that) and the value's name.
constexpr const char* kKept[][2] = {{"", "m"},  {"r", "l"}, {"r", "a"}, {"s", "l"},
                                    {"s", "a"}, {"s", "f"}, {"t", "l"}, {"t", "a"}};

std::uint32_t number(const RegValueEntry* v)
{
    std::uint32_t n = 0;
    for (std::size_t i = 0; v && i < v->data.size() && i < 4; ++i)
        n |= static_cast<std::uint32_t>(v->data[i]) << (8 * i);
    return n;
}

// Fails for each profile of `saved` (a tree read from a saved copy) that the
// store, read as the next start reads it, lacks or holds other values of.
// The store must be the process's, pointed at the folder being checked.
int compareWithSaved(const RegNode& saved, const std::string& savedName)
{
    const RegNode* users = saved.find({"HKEY_CURRENT_USER", "Software", "Vantrel", "Pelnora 2", "users"});
    if (!users) {
        std::printf("settings: 0 profiles of %s compared, it holds none\n", savedName.c_str());
        return 0;
    }
    int failures = 0, compared = 0;
    for (const auto& [folded, profile] : users->children) {
        const std::string name = profile.name;
        bool listed = false;
        for (int i = 0; i < profileCount(); ++i)
            listed = listed || ByteString(narrow(profileName(i)).c_str()).compareNoCase(name.c_str()) == 0;
        if (!listed) {
            std::printf("settings: profile \"%s\" that %s holds is not in the list\n", name.c_str(), savedName.c_str());
            ++failures;
            continue;
        }
        ++compared;
        for (const auto& [sub, value] : kKept) {
            const RegNode* key = sub[0] ? profile.child(sub) : &profile;
            const RegValueEntry* want = key ? key->value(value) : nullptr;
            if (!want)
                continue;
            std::string path = std::string(kProgramKeyPath) + "\\users\\" + name;
            if (sub[0])
                path += std::string("\\") + sub;
            RegKey now(path.c_str(), false);
            const auto got = static_cast<std::uint32_t>(now.readDword(value, static_cast<int>(~number(want))));
            if (got != number(want)) {
                std::printf("settings: profile \"%s\" %s%s%s is %u where %s holds %u\n", name.c_str(), sub,
                            sub[0] ? "\\" : "", value, got, savedName.c_str(), number(want));
                ++failures;
            }
        }
    }
    std::printf("settings: %d profiles of %s compared, %s\n", compared, savedName.c_str(),
                failures ? "VALUES LOST" : "nothing lost");
    return failures;
}

} // namespace

int main(int argc, char** argv)
{
    const char* earlier = nullptr;
    if (argc >= 3 && std::string(argv[argc - 2]) == "--or") {
        earlier = argv[argc - 1];
        argc -= 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: soak-settings FOLDER [SAVED...] [--or EARLIER]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const fs::path file = folder / "registry.reg";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        std::printf("settings: no file %s\n", file.c_str());
        return 1;
    }
    int failures = 0;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind("registry.reg.damaged", 0) == 0) {
            std::printf("settings: a damaged file was moved aside: %s\n", entry.path().c_str());
            ++failures;
        }

    const std::vector<std::uint8_t> bytes = fileBytes(file);
    RegNode root;
    RegReadReport report;
    const bool whole = readRegistryExport(bytes, root, &report);
    if (!whole || report.cut || !report.leftOut.empty()) {
        std::printf("settings: %s does not read: %s%s%s\n", file.c_str(), report.error.c_str(),
                    report.cut ? " (cut short)" : "", report.leftOut.empty() ? "" : " (a value too large)");
        ++failures;
    }

    // The game's own reading, on a copy.
    char pattern[] = "/tmp/soak-settings-XXXXXX";
    const char* copyDir = mkdtemp(pattern);
    if (!copyDir) {
        std::printf("settings: no temporary folder\n");
        return 1;
    }
    // The whole folder, as the next start finds it: a temporary file a kill
    // left behind and the lock file go with the store file.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), fs::path(copyDir) / entry.path().filename(), ec);
    setenv("PELNORA_HOME", copyDir, 1);
    Settings::load();
    const bool listed = enumerateProfiles();
    std::string names;
    for (int i = 0; i < profileCount(); ++i)
        names += (i ? ", " : "") + narrow(profileName(i));
    if (!listed) {
        std::printf("settings: the profile list does not read through the store\n");
        ++failures;
    }
    std::printf("settings: %zu bytes, %zu keys, %zu values, %d profiles (%s), volumes %d/%d/%d, %s\n", bytes.size(),
                report.keys, report.values, profileCount(), names.c_str(), Settings::sfxVolume, Settings::musVolume,
                Settings::ambVolume, failures ? "NOT READ" : "reads whole");
    // What the run saved last: the newest copy that reads whole. Each copy
    // is a save as the game wrote it, so copies none of which reads are a
    // fault too, not a check passed.
    bool compared = argc <= 2;
    for (int i = argc - 1; i >= 2 && !compared; --i) {
        RegNode saved;
        RegReadReport savedReport;
        if (!readRegistryExport(fileBytes(argv[i]), saved, &savedReport))
            continue;
        int lost = compareWithSaved(saved, fs::path(argv[i]).filename().string());
        RegNode before;
        if (lost && earlier && readRegistryExport(fileBytes(earlier), before, &savedReport)) {
            std::printf("settings: a save was under way at the kill; the store as it was before it:\n");
            lost = compareWithSaved(before, fs::path(earlier).filename().string());
        }
        failures += lost;
        compared = true;
    }
    if (!compared) {
        std::printf("settings: none of the %d saved copies reads whole\n", argc - 2);
        ++failures;
    }
    regFlush();
    fs::remove_all(copyDir, ec);
    return failures ? 1 : 0;
}
