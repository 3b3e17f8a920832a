#pragma once
// The settings read at the start of a run and the seven written back at its
// end, with the snapshot the options screens take so that cancel undoes them.
#include "engine/ByteString.h"

// The program's own key below the current user's root.
inline constexpr char kProgramKeyPath[] = "Software\\Vantrel\\Pelnora 2";

class Settings {
public:
    // Saved at exit, in this order.
    static int fullScreen;
    static int bitDepth;
    static int sfxVolume;
    static int musVolume;
    static int ambVolume;
    static int streamVolume;
    static int muteAll;
    // Read only; created with their defaults when missing.
    static int showLink;
    static ByteString iLink;
    static ByteString visitUrl; // kept, never used

    // Reads all ten values, writing the missing ones back with their defaults.
    // When the key cannot be opened every value takes its default.
    static void load(const char* keyPath = kProgramKeyPath);
    // Reads only what the display's choice needs (full screen, colour depth,
    // mute) from the store's file, without building the whole store (see
    // regPeekKey), so the window shows before the store is read; the values
    // are those load will read. Missing values take their defaults; nothing
    // is written.
    static void loadDisplay(const char* keyPath = kProgramKeyPath);
    // Reads every value as load does, once the window shows; the three that
    // loadDisplay read keep what the run has made of them since.
    static void loadRest(const char* keyPath = kProgramKeyPath);
    // Writes the seven saved values as numbers, in the order above, creating
    // the key when it is missing; failures are ignored.
    static void save(const char* keyPath = kProgramKeyPath);

    static void backup();
    static void restore();
    static bool fullScreenChanged();
    static bool muteChanged();

    // Resets every value to its default (as before the first load).
    static void setDefaults();

    // A stored volume as a level 0..1 for a volume setter. Stored volumes are
    // kept as they are, out of range or not; only the level is clamped, so a
    // hand-edited 765 cannot drive a gain past full or below silence.
    static float volumeLevel(int stored);

    // The link picture's path relative to the working directory, with '/'
    // between its folders, or empty when it is not one (a path from the root,
    // a drive, a ".." level, a folder): the name comes from a file the player
    // may edit and is only ever opened in the game's folder or below it.
    static ByteString linkPictureName();
};
