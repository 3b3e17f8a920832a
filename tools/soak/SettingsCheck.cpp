// soak-settings FOLDER: checks the settings file a run of the game left in
// FOLDER (its PELNORA_HOME). The file must read whole with the store's own
// reader (not damaged, not cut short, no value left out), no damaged copy
// may lie beside it, and the settings and the profile list must read
// through the store as the game reads them. The last part runs on a copy in
// a temporary folder, for reading the list can write stamps back. Prints
// one line saying what it read; exits 0 when all holds, 1 when not, 2 on a
// wrong command line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: soak-settings FOLDER\n");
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

    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    fs::copy_file(file, fs::path(copyDir) / "registry.reg", ec);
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
    regFlush();
    fs::remove_all(copyDir, ec);
    return failures ? 1 : 0;
}
