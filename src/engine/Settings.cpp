#include "engine/Settings.h"
#include "engine/EngineState.h"

#include "engine/RegKey.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Saved {
    int fullScreen, bitDepth, sfxVolume, musVolume, ambVolume, streamVolume, muteAll;
};

constexpr Saved kDefaults{1, 1, 128, 255, 128, 255, 0};

Saved g_backup = kDefaults;

Saved current()
{
    return Saved{Settings::fullScreen, Settings::bitDepth,     Settings::sfxVolume, Settings::musVolume,
                 Settings::ambVolume,  Settings::streamVolume, Settings::muteAll};
}

} // namespace

int Settings::fullScreen = 1;
int Settings::bitDepth = 1;
int Settings::sfxVolume = 128;
int Settings::musVolume = 255;
int Settings::ambVolume = 128;
int Settings::streamVolume = 255;
int Settings::muteAll = 0;
int Settings::showLink = 0;
ByteString Settings::iLink;
ByteString Settings::visitUrl;

void Settings::setDefaults()
{
    fullScreen = kDefaults.fullScreen;
    bitDepth = kDefaults.bitDepth;
    sfxVolume = kDefaults.sfxVolume;
    musVolume = kDefaults.musVolume;
    ambVolume = kDefaults.ambVolume;
    streamVolume = kDefaults.streamVolume;
    muteAll = kDefaults.muteAll;
    showLink = 0;
    iLink.assign("");
    visitUrl.assign("");
}

void Settings::load(const char* keyPath)
{
    // Without a key every read answers its default, which is what we want.
    RegKey key(keyPath, true);
    showLink = key.readDword("ShowLink", 0);
    iLink = key.readString("ILink", "");
    visitUrl = key.readString("VisitURL", "");
    fullScreen = key.readDword("FullScreen", 1);
    bitDepth = key.readDword("bitDepth", 1);
    sfxVolume = key.readDword("sfxVolume", 128);
    musVolume = key.readDword("musVolume", 255);
    ambVolume = key.readDword("ambVolume", 128);
    streamVolume = key.readDword("streamVolume", 255);
    muteAll = key.readDword("muteAll", 0);
}

void Settings::loadDisplay(const char* keyPath)
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> values;
    regPeekKey(keyPath ? keyPath : "", &values);
    // As RegKey::readDword reads a number: its first bytes, zero-filled.
    auto number = [&](const char* name, int fallback) {
        int found = fallback;
        for (const auto& [valueName, data] : values) {
            if (ByteString(valueName.c_str()).compareNoCase(name) != 0 || data.size() > 4)
                continue;
            std::uint32_t v = 0;
            for (std::size_t i = 0; i < data.size(); ++i)
                v |= static_cast<std::uint32_t>(data[i]) << (8 * i);
            found = static_cast<int>(v);
        }
        return found;
    };
    fullScreen = number("FullScreen", kDefaults.fullScreen);
    bitDepth = number("bitDepth", kDefaults.bitDepth);
    muteAll = number("muteAll", kDefaults.muteAll);
}

void Settings::loadRest(const char* keyPath)
{
    const int keptFullScreen = fullScreen, keptBitDepth = bitDepth, keptMute = muteAll;
    load(keyPath);
    fullScreen = keptFullScreen;
    bitDepth = keptBitDepth;
    muteAll = keptMute;
}

void Settings::save(const char* keyPath)
{
    // All seven, in table order, whatever form the store held them in: a
    // value stored as text or as a short binary becomes a number again.
    RegKey key(keyPath, true);
    key.writeDword("FullScreen", fullScreen);
    key.writeDword("bitDepth", bitDepth);
    key.writeDword("sfxVolume", sfxVolume);
    key.writeDword("musVolume", musVolume);
    key.writeDword("ambVolume", ambVolume);
    key.writeDword("streamVolume", streamVolume);
    key.writeDword("muteAll", muteAll);
}

void Settings::backup() { g_backup = current(); }

void Settings::restore()
{
    fullScreen = g_backup.fullScreen;
    bitDepth = g_backup.bitDepth;
    sfxVolume = g_backup.sfxVolume;
    musVolume = g_backup.musVolume;
    ambVolume = g_backup.ambVolume;
    streamVolume = g_backup.streamVolume;
    muteAll = g_backup.muteAll;
}

bool Settings::fullScreenChanged() { return fullScreen != g_backup.fullScreen; }

bool Settings::muteChanged() { return muteAll != g_backup.muteAll; }

float Settings::volumeLevel(int stored)
{
    if (stored <= 0)
        return 0.0f;
    if (stored >= 255)
        return 1.0f;
    return static_cast<float>(stored) / 255.0f;
}

ByteString Settings::linkPictureName()
{
    // A path relative to the game's folder, folders below it included. Either
    // separator is taken (a Windows export writes backslashes) and given back
    // as '/'. A path from the root, a drive letter, a ".." level or a name
    // that ends in a folder could reach outside the folder or name no file.
    std::string name = iLink.c_str();
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos)
        return ByteString("");
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('/', start);
        const std::string level = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (level == "..")
            return ByteString("");
        if (end == std::string::npos) {
            if (level.empty() || level == ".")
                return ByteString("");
            break;
        }
        start = end + 1;
    }
    return ByteString(name.c_str());
}
