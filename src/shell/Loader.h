#pragma once
// The start-up load: one background thread reads everything the game needs
// from the data pack while the splash pictures show, then reports through
// loaderFinished or loaderFailed (ShellGlobals.h).
#include <functional>
#include <string>
#include <vector>

#include "engine/WorkerThread.h"
#include "shell/ShellGlobals.h"

class QMPack;
class QMSprite;
class QMWave;
class QMOggStream;
class SplineGraph;
class ShapeSet;
struct TilePictureRow;
struct FireworkShape;

// Where the pack is read from: a relative path is taken from the directory
// the program started in. "data.qmp" unless a test points elsewhere.
extern std::string loaderPackPath;

// Asks a load under way to stop before its next resource (the program is
// ending): it then ends with loaderFailed set and loaderError saying it was
// stopped, having freed nothing (releaseLoadedResources frees what it read).
// Any thread may ask; startLoaderThread and resetLoaderState clear the
// request.
void requestLoaderStop();
// Whether the last load ended because a stop was asked.
bool loaderStopped();
// Test seam: hears the name of each resource the load is about to read (a
// pack entry's path, "UI picture N" for the UI file's own pictures), on the
// loader's thread, before the stop request is looked at. Empty: none.
void setLoaderResourceProbe(std::function<void(const std::string&)> probe);

// Clears both flags and starts the thread. Throws RCException* when no
// thread can be started.
bool startLoaderThread();
// Whether the load failed (a stopped load did not).
bool loadFailed();
// The whole load on the calling thread, ending with one of the two flags set.
void runLoader();
// Why the load failed, for the log of a debug run and for tests; empty after
// a load that succeeded. Written before loaderFailed is published.
const std::string& loaderError();
// Reports a failure found after the loader ended (the layout cannot carry
// the game): the load counts as failed, with the reason.
void markLoadFailed(const std::string& why);
// Where the last load spent its time, in milliseconds of wall time (the
// start-up benchmark reads it; nothing in the game does).
struct LoaderTimings {
    double pack = 0;     // reading and inflating the pack
    double ui = 0;       // the UI file, its embedded pictures included
    double tiles = 0;    // checks, silhouettes and the tile kinds
    double pictures = 0; // the four pack pictures
    double wav = 0;      // WAV samples converted
    double ogg = 0;      // Ogg samples decoded whole
    double music = 0;    // the tunes opened for streaming
    double shapes = 0;   // waypoint graphs, shape sets, firework shapes
    double total() const { return pack + ui + tiles + pictures + wav + ogg + music + shapes; }
};
const LoaderTimings& lastLoaderTimings();

// Every tile picture the load registers, in the order it registers them: the
// games' (GameDescriptor::pictures) and the board's specials, by their places
// (PictureOrder).
std::vector<TilePictureRow> tilePictureLoadOrder();

// Frees everything loaded so far (main thread, after the loader has ended).
void releaseLoadedResources();
// The pack path, the last error and timings back to their start (the shell's reset).
void resetLoaderState();

class LoaderThread : public WorkerThread {
public:
    bool run() override;
};

// Each reads one pack entry and throws IOException* when it is missing or
// cannot be read.
QMSprite* packLoadImage(QMPack& pack, const char* path);
// ".ogg" as the last extension (any case) is decoded whole; anything else is
// read as a WAV file.
QMWave* packLoadSample(QMPack& pack, const char* path);
QMOggStream* packLoadMusic(QMPack& pack, const char* path);
SplineGraph* packLoadSplineGraph(QMPack& pack, const char* path);
ShapeSet* packLoadShapeSet(QMPack& pack, const char* path);
// Null when the entry is missing; a file that is there but cannot be read throws.
FireworkShape* packLoadFireworkShape(QMPack& pack, const char* path);
// The graph's nodes scaled, each coordinate truncated toward zero.
void scaleSplineGraph(SplineGraph& graph, float sx, float sy);
bool isOggPath(const char* path);
// "fireworks\\<name>.pt" of firework shape i.
std::string fireworkShapeFile(int i);

// A copy of the sprite with every pixel white and its alpha kept.
QMSprite* makeWhiteImage(QMSprite* sprite);
