/*
 * Fills the game's global asset slots from one data pack, on a LoaderThread or on the caller's own
 * thread. runLoader calls loadAll, which reads the UI file before the tile kinds that look their
 * sheets up in it, then pictures, sounds, tunes, graphs and shapes. A step that cannot go on
 * records why and throws, and runLoader turns that into loaderFailed; otherwise it sets
 * loaderFinished. The reason, timings and stop mark are plain variables, so another thread must
 * see one of those flags before reading them. Each resource goes straight into its slot, so
 * releaseLoadedResources can free even a partial load.
 */
#include "shell/Loader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <strings.h>
#include <memory>
#include <new>
#include <vector>

#include "audio/QMOggStream.h"
#include "audio/QMWave.h"
#include "audio/WavLoader.h"
#include "engine/Exception.h"
#include "engine/QMPack.h"
#include "engine/WinShell.h"
#include "fx/Fireworks.h"
#include "fx/FxGlobals.h"
#include "fx/ShapeSet.h"
#include "fx/Spline.h"
#include "render/ImageDecode.h"
#include "games/GameFactory.h"
#include "puzzle/TilePicture.h"
#include "render/QMSprite.h"
#include "shell/LoadedAssets.h"
#include "state/GameState.h"
#include "shell/LoaderTables.h"
#include "shell/ShellGlobals.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

std::string loaderPackPath = "data.qmp";

namespace {

std::string failure;
LoaderTimings timings;

// Adds the time since the last mark to a phase.
class PhaseClock {
public:
    // Adding instead of assigning lets phases alternate: loadSamples switches between the WAV and
    // Ogg totals from one file to the next.
    void mark(double& phase)
    {
        // One reading both ends this phase and starts the next, so no time falls between two
        // marks.
        const auto now = std::chrono::steady_clock::now();
        phase += std::chrono::duration<double, std::milli>(now - last_).count();
        last_ = now;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

std::atomic<bool> stopAsked{false};
// Written before the release store to loaderFailed. loadFailed reads it only after its acquire
// load saw that flag set, which makes the plain bool visible there.
bool stopped = false;
std::function<void(const std::string&)> resourceProbe;

constexpr char kNotInPack[] = "it is not in the pack";
constexpr char kUnreadable[] = "it is damaged: its contents cannot be read";
constexpr char kNoMemory[] = "out of memory";
constexpr char kNotInUi[] = "the UI file has none";

// Ends the load at a step: loaderError names the step and its item, with
// what went wrong when that is known.
[[noreturn]] void fail(const char* what, const std::string& item, const char* why = "")
{
    // With "the sample", "sfx\\click.wav" and kNotInPack the text is "cannot load the sample
    // sfx\click.wav from data.qmp: it is not in the pack". Without a reason it ends after the
    // item.
    failure = std::string("cannot load ") + what + (item.empty() ? "" : " ") + item;
    if (why[0])
        failure += std::string(" from ") + loaderPackPath + ": " + why;
    // The text must be complete before the throw: runLoader takes an empty one to mean that no
    // step named itself.
    throwIOException();
}

// Held in a Stream, an open entry is deleted on each way out of a reader, also when fail throws
// through it.
struct StreamCloser {
    void operator()(QMBuffer* b) const { delete b; }
};
using Stream = std::unique_ptr<QMBuffer, StreamCloser>;

// Before each resource: a stop asked meanwhile ends the load here.
void nextResource(const std::string& name)
{
    // The probe runs first, so a probe that itself asks for a stop ends the load before this very
    // resource.
    if (resourceProbe)
        resourceProbe(name);
    if (stopAsked.load(std::memory_order_acquire)) {
        // Tells runLoader that this exception is a stop and not damaged data.
        stopped = true;
        throwIOException();
    }
}

// Checks for a stop, then opens the entry. A missing entry throws, so callers never hold an empty
// Stream.
Stream openEntry(QMPack& pack, const char* path, const char* what)
{
    nextResource(path);
    Stream s(pack.openFile(path));
    if (!s)
        fail(what, path, kNotInPack);
    return s;
}

// uiResources is set only once the file has been read to its end; a set that fails half way is
// deleted here and never seen outside.
void loadUi(QMPack& pack)
{
    Stream s = openEntry(pack, kUiFile, "the UI file");
    auto* set = new (std::nothrow) UIResourceSet();
    if (!set)
        fail("the UI file", kUiFile, kNoMemory);
    // Its pictures are most of the load: a stop is looked at before each.
    int picture = 0;
    // Returning true asks the set to give up. The counter is taken by reference, so the names run
    // "UI picture 0", "UI picture 1" and on across the calls.
    set->stopAsked = [&picture] {
        const std::string name = "UI picture " + std::to_string(picture++);
        if (resourceProbe)
            resourceProbe(name);
        return stopAsked.load(std::memory_order_acquire);
    };
    const bool read = set->load(*s);
    // The callback refers to a local of this function while the set lives on, so it must be gone
    // before the return.
    set->stopAsked = nullptr;
    if (!read) {
        delete set;
        // A failed read with a stop pending counts as stopped; without this test it would be
        // reported as a damaged file.
        if (stopAsked.load(std::memory_order_acquire)) {
            stopped = true;
            throwIOException();
        }
        fail("the UI file", kUiFile, kUnreadable);
    }
    uiResources = set;
}

void checkUi()
{
    UIResourceSet& ui = *uiResources;
    // This sheet is optional: when it is absent the load goes on.
    if (QMSprite* pointImage = ui.images.get(kPointFilteredImage))
        pointImage->bilinear = 0;
    if (!ui.images.get(kRequiredImage))
        fail("UI image", std::to_string(kRequiredImage), kNotInUi);
    // A missing sheet gives a null silhouette here without failing. If a tile picture needs that
    // sheet, registerTileKinds ends the load by its index.
    LoadedAssets::whiteImage100 = makeWhiteImage(ui.images.get(kRecipeSheet));
    LoadedAssets::whiteImage103 = makeWhiteImage(ui.images.get(kBatterySheet));
    LoadedAssets::whiteImage101 = makeWhiteImage(ui.images.get(kFireworkSheet));
    // Source and silhouette of a sheet must share an index. Both are borrowed: the UI set owns the
    // sources, LoadedAssets the silhouettes.
    outlineSheets.source[0] = ui.images.get(kRecipeSheet);
    outlineSheets.silhouette[0] = LoadedAssets::whiteImage100;
    outlineSheets.source[1] = ui.images.get(kBatterySheet);
    outlineSheets.silhouette[1] = LoadedAssets::whiteImage103;
    outlineSheets.source[2] = ui.images.get(kFireworkSheet);
    outlineSheets.silhouette[2] = LoadedAssets::whiteImage101;
}

// Every index the registry reads is checked first: a missing sheet, layout
// widget or outline would otherwise be found only when a cell is cut from it.
void registerTileKinds()
{
    UIResourceSet& ui = *uiResources;
    for (const TilePictureRow& row : tilePictureLoadOrder()) {
        QMSprite* sheet = ui.images.get(row.image);
        if (!sheet)
            fail("UI image", std::to_string(row.image), kNotInUi);
        UIwidget* layout = ui.widgetTrees.findWidget(row.layout);
        if (!layout)
            fail("the layout widget", std::to_string(row.layout), kNotInUi);
        // A negative outline index means the picture has none, and an empty UIrect is registered.
        // An index of 0 or more must exist.
        const UIrect* outline = row.outline >= 0 ? ui.rects.get(row.outline) : nullptr;
        if (row.outline >= 0 && !outline)
            fail("UI rect", std::to_string(row.outline), kNotInUi);
        try {
            registerTilePicture(row.id, row.cols, row.rows, row.name, sheet, layout, outline ? *outline : UIrect{});
        } catch (IOException* e) {
            // The exception came as a pointer, so it is disposed of before fail throws another
            // that names the tile kind.
            deleteException(e);
            fail("the cell layout of", row.name, "its layout does not cut the picture into its cells");
        }
    }
}

// A registered picture of the kind; a kind without one fails the load.
TilePicture* registeredKind(int id)
{
    TilePicture* p = findTilePicture(id);
    if (!p)
        fail("the tile kind", std::to_string(id));
    return p;
}

// Must follow registerTileKinds. The games' hooks run first, so for the kinds in kKindLimits the
// table has the last word. Hooks get registeredKind as their lookup, so asking for a kind without
// a picture fails the load.
void configureTileKinds()
{
    for (const GameDescriptor* game : gameDescriptors())
        if (game->configurePictures)
            game->configurePictures(registeredKind);
    for (const KindLimits& l : kKindLimits) {
        TilePicture* p = registeredKind(l.kind);
        for (int i = 0; i < p->cellCount; ++i)
            p->cell(i)->acceptsWildcard = 0;
        // The blueprint row (1, 1) sets both limits to 1; the bomb row (-1, 2) keeps the quota the
        // picture has and sets only maxPerCell to 2.
        if (l.quota >= 0)
            p->quota = l.quota;
        p->maxPerCell = l.maxPerCell;
    }
}

void loadImages(QMPack& pack)
{
    for (const ImageRow& row : kImages)
        *row.slot = packLoadImage(pack, row.file);
    // particleSheetSprite is one of the slots just filled. It cannot be null here, since
    // packLoadImage throws instead of returning null.
    particleSheetSprite->blendMode = kParticleBlendMode;
}

void loadSamples(QMPack& pack, PhaseClock& clock)
{
    for (int i = 0; i < SampleCount; ++i) {
        LoadedAssets::samples[i] = packLoadSample(pack, kSampleFiles[i]);
        clock.mark(isOggPath(kSampleFiles[i]) ? timings.ogg : timings.wav);
        // The path is also the lookup key: MapMode asks for samples by the same strings.
        GameAssets::setSample(kSampleFiles[i], LoadedAssets::samples[i]);
        // The volumes are written through the sample pointers, so every sample in kAmbientVolumes
        // has to come before SfxWaveLoop in the load.
        if (i == SfxWaveLoop)
            for (const SampleVolume& v : kAmbientVolumes)
                LoadedAssets::samples[v.sample]->volume = v.volume;
    }
    // Second pointers to samples that LoadedAssets owns; releaseLoadedResources clears them
    // without deleting.
    coinSamples[0] = sample(SfxCoins1);
    coinSamples[1] = sample(SfxCoins2);
    coinSamples[2] = sample(SfxCoins3);
    distantPopSample = sample(SfxDistantPop);
    crackleSamples[0] = sample(SfxCrackle1);
    crackleSamples[1] = sample(SfxCrackle2);
}

void loadMusic(QMPack& pack)
{
    for (int i = 0; i < MusicCount; ++i) {
        LoadedAssets::music[i] = packLoadMusic(pack, kMusicFiles[i]);
        GameAssets::setMusic(kMusicFiles[i], LoadedAssets::music[i]);
    }
}

void loadGraphsAndShapes(QMPack& pack)
{
    for (const GraphRow& row : kGraphs) {
        *row.slot = packLoadSplineGraph(pack, row.file);
        // Scaling changes the nodes in place, so it is done exactly once, straight after the read.
        scaleSplineGraph(**row.slot, row.scaleX, row.scaleY);
    }
    for (const ShapeRow& row : kShapes) {
        *row.slot = packLoadShapeSet(pack, row.file);
        if (row.normalise)
            (*row.slot)->normalise();
    }
    // The count covers all slots, filled or not: a firework shape missing from the pack leaves a
    // null pointer in its slot.
    fireworkShapeCount = kFireworkShapeSlots;
    for (int i = 0; i < kFireworkShapeSlots; ++i)
        fireworkShapes[i] = packLoadFireworkShape(pack, fireworkShapeFile(i).c_str());
}

void loadAll(QMPack& pack)
{
    PhaseClock clock;
    if (!pack.open(loaderPackPath.c_str()))
        fail("the pack", loaderPackPath + " (" + pack.lastError() + ")");
    clock.mark(timings.pack);
    // Every picture of the pack, the UI file's included, draws on one budget.
    PixelBudget pixels(kPackPixelBudget);
    // The scope ends with loadAll, before the budget it refers to, because locals are destroyed in
    // reverse order.
    PixelBudget::Scope usePixels(pixels);
    loadUi(pack);
    clock.mark(timings.ui);
    checkUi();
    registerTileKinds();
    configureTileKinds();
    clock.mark(timings.tiles);
    loadImages(pack);
    clock.mark(timings.pictures);
    // Takes the clock along because it splits its time between two phases; the other steps are
    // marked here after they return.
    loadSamples(pack, clock);
    loadMusic(pack);
    clock.mark(timings.music);
    loadGraphsAndShapes(pack);
    clock.mark(timings.shapes);
    // The tile sheets were read for their cells' colours.
    repackReadPictures();
}

// Deleting null does nothing and the slot is cleared, so this suits slots never filled and a
// second release alike.
template <class T>
void freeSlot(T*& p)
{
    delete p;
    p = nullptr;
}

} // namespace

std::vector<TilePictureRow> tilePictureLoadOrder()
{
    // With shared places at 2 and 6 and games at 1 and 6, the result is the game at 1, the shared
    // rows at 2, those at 6, then the game at 6. Rows within one place keep their own order.
    std::vector<PictureRows> places(std::begin(kSharedPictures), std::end(kSharedPictures));
    for (const GameDescriptor* game : gameDescriptors())
        if (!game->pictures.empty())
            places.push_back(PictureRows{game->picturesOrder, game->pictures});
    // Places shared by two sources keep the sources' order: the shared rows,
    // then the games in the factory's order.
    std::stable_sort(places.begin(), places.end(),
                     [](const PictureRows& a, const PictureRows& b) { return a.order < b.order; });
    std::vector<TilePictureRow> rows;
    for (const PictureRows& place : places)
        rows.insert(rows.end(), place.rows.begin(), place.rows.end());
    return rows;
}

// The index is not checked: i must be from 0 to kFireworkShapeSlots - 1.
std::string fireworkShapeFile(int i) { return std::string("fireworks\\") + kFireworkShapeNames[i] + ".pt"; }

bool isOggPath(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    // A backslash after the last dot means the dot belongs to a directory: "a.ogg\\click" has no
    // extension, while "sfx\\Fuse hiss.OGG" counts as Ogg.
    if (!dot || std::strchr(dot, '\\'))
        return false;
    return strcasecmp(dot, ".ogg") == 0;
}

// The sprite belongs to the caller. One that cannot be read is deleted before fail throws, as no
// slot holds it yet.
QMSprite* packLoadImage(QMPack& pack, const char* path)
{
    Stream s = openEntry(pack, path, "the picture");
    QMSprite* sprite = newSprite();
    if (!sprite)
        fail("the picture", path, kNoMemory);
    if (!sprite->loadFromStream(*s)) {
        delete sprite;
        fail("the picture", path, kUnreadable);
    }
    return sprite;
}

QMWave* packLoadSample(QMPack& pack, const char* path)
{
    Stream s = openEntry(pack, path, "the sample");
    // The Ogg decoder is given the entry's size in bytes, end minus origin.
    QMWave* wave = isOggPath(path) ? decodeOggToWave(s.get(), s->end - s->origin) : loadWav(s.get());
    if (!wave)
        fail("the sample", path, kUnreadable);
    return wave;
}

QMOggStream* packLoadMusic(QMPack& pack, const char* path)
{
    Stream s = openEntry(pack, path, "the music");
    auto* music = new (std::nothrow) QMOggStream(true);
    if (!music)
        fail("the music", path, kNoMemory);
    // The stream copies the file, so the entry is closed with the pack.
    if (!music->attach(s.get(), s->end - s->origin)) {
        delete music;
        fail("the music", path, kUnreadable);
    }
    return music;
}

SplineGraph* packLoadSplineGraph(QMPack& pack, const char* path)
{
    Stream s = openEntry(pack, path, "the waypoint graph");
    SplineGraph* graph = loadSplineGraph(*s);
    if (!graph)
        fail("the waypoint graph", path, kUnreadable);
    return graph;
}

ShapeSet* packLoadShapeSet(QMPack& pack, const char* path)
{
    Stream s = openEntry(pack, path, "the shape set");
    ShapeSet* shapes = ShapeSet::read(*s);
    if (!shapes)
        fail("the shape set", path, kUnreadable);
    return shapes;
}

// Opens the entry itself, because openEntry would end the load on a missing one and here that is
// allowed.
FireworkShape* packLoadFireworkShape(QMPack& pack, const char* path)
{
    Stream s(pack.openFile(path));
    if (!s)
        return nullptr;
    FireworkShape* shape = loadFireworkShape(*s);
    if (!shape)
        fail("the firework shape", path, kUnreadable);
    return shape;
}

void scaleSplineGraph(SplineGraph& graph, float sx, float sy)
{
    for (SplineNode* n = graph.first; n; n = n->next) {
        // At a scale of 1.25 a coordinate of 101 becomes 126.25 and is stored as 126; -101 becomes
        // -126.
        n->x = static_cast<int32_t>(static_cast<float>(n->x) * sx);
        n->y = static_cast<int32_t>(static_cast<float>(n->y) * sy);
    }
}

QMSprite* makeWhiteImage(QMSprite* sprite)
{
    if (!sprite)
        return nullptr;
    QMSprite* copy = sprite->clone();
    // Without a copy, or without pixels in it, there is nothing to whiten and the clone's result
    // is passed on as it is.
    if (!copy || !copy->pixels)
        return copy;
    for (int y = 0; y < copy->height; ++y) {
        // Rows lie texWidth pixels apart, which may be more than width. The OR fills the three
        // colour bytes and leaves the top one: 0x80402010 becomes 0x80FFFFFF.
        uint32_t* row = copy->pixels + static_cast<size_t>(y) * copy->texWidth;
        for (int x = 0; x < copy->width; ++x)
            row[x] |= 0x00FFFFFFu;
    }
    return copy;
}

void runLoader()
{
    failure.clear();
    timings = LoaderTimings{};
    stopped = false;
    // The pack is a local and goes away when the load ends, whatever the outcome.
    QMPack pack;
    pack.setBaseDirectory(WinShell::currentDirectory().c_str());
    try {
        // Gives the probe and a stop request their turn before the pack itself is opened.
        nextResource(loaderPackPath);
        loadAll(pack);
        // Comes last and with release order: a thread that sees the flag through an acquire load
        // also sees every slot filled above.
        loaderFinished.store(1, std::memory_order_release);
    } catch (IOException* e) {
        deleteException(e);
        if (stopped) {
            failure = "the load was stopped: the program is ending";
            loaderFailed.store(1, std::memory_order_release);
            return;
        }
        // Every step of the load names itself as it fails; anything else
        // thrown while reading is the pack's.
        if (failure.empty())
            failure = "cannot load the pack " + loaderPackPath;
        loaderFailed.store(1, std::memory_order_release);
    }
}

void markLoadFailed(const std::string& why)
{
    failure = why;
    // Cleared before the release store below, so a thread that acquires the failed flag does not
    // still see the load as finished.
    loaderFinished.store(0, std::memory_order_relaxed);
    loaderFailed.store(1, std::memory_order_release);
}

const LoaderTimings& lastLoaderTimings() { return timings; }

// Writes plain variables the loader also uses, so no load may be running. The two result flags are
// left alone; startLoaderThread clears them.
void resetLoaderState()
{
    stopAsked.store(false, std::memory_order_relaxed);
    stopped = false;
    loaderPackPath = "data.qmp";
    failure.clear();
    timings = LoaderTimings{};
}

const std::string& loaderError() { return failure; }

bool LoaderThread::run()
{
    runLoader();
    return false;
}

void requestLoaderStop() { stopAsked.store(true, std::memory_order_release); }

bool loaderStopped() { return stopped; }

void setLoaderResourceProbe(std::function<void(const std::string&)> probe) { resourceProbe = std::move(probe); }

bool startLoaderThread()
{
    stopAsked.store(false, std::memory_order_relaxed);
    // Both flags are cleared before the thread exists; done later, this could wipe out the result
    // of a very short load.
    loaderFinished.store(0, std::memory_order_relaxed);
    loaderFailed.store(0, std::memory_order_relaxed);
    auto* thread = new LoaderThread();
    try {
        thread->start(0);
    } catch (...) {
        delete thread;
        throw;
    }
    return true;
}

// A load stopped because the program ends is no failure of the data: the
// run ends as asked, with no error box.
bool loadFailed() { return loaderFailed.load(std::memory_order_acquire) != 0 && !stopped; }

void releaseLoadedResources()
{
    // The lookup by path goes first, since its entries point at the samples and tunes deleted
    // below.
    GameAssets::clear();
    freeSlot(uiResources);
    for (const ImageRow& row : kImages)
        freeSlot(*row.slot);
    // Only borrowed pointers, so they are dropped and not deleted.
    outlineSheets = OutlineSheets{};
    freeSlot(LoadedAssets::whiteImage100);
    freeSlot(LoadedAssets::whiteImage103);
    freeSlot(LoadedAssets::whiteImage101);
    for (QMWave*& w : LoadedAssets::samples)
        freeSlot(w);
    coinSamples[0] = coinSamples[1] = coinSamples[2] = nullptr;
    distantPopSample = crackleSamples[0] = crackleSamples[1] = nullptr;
    for (const GraphRow& row : kGraphs)
        freeSlot(*row.slot);
    for (QMOggStream*& m : LoadedAssets::music)
        freeSlot(m);
    for (const ShapeRow& row : kShapes)
        freeSlot(*row.slot);
    for (FireworkShape*& f : fireworkShapes)
        freeSlot(f);
    fireworkShapeCount = 0;
    // loaderFailed keeps its value, so loadFailed still answers for the load whose data was just
    // freed.
    loaderFinished.store(0, std::memory_order_relaxed);
}
