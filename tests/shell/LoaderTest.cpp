// The start-up load on tiny packs written by the tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TinyPack.h"
#include "audio/QMWave.h"
#include "fx/Fireworks.h"
#include "fx/FxGlobals.h"
#include "fx/Spline.h"
#include "puzzle/TilePicture.h"
#include "state/TileKinds.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "shell/LoadedAssets.h"
#include "shell/Loader.h"
#include "shell/LoaderTables.h"
#include "shell/ShellGlobals.h"
#include "support/RecordingRenderer.h"
#include "support/TestSupport.h"
#include "ui/UIResourceSet.h"

namespace {

// Fixture whose tests each write a small pack to disk and run the real loader on it synchronously,
// so results can be read as soon as load() returns. The loader's flags, path, assets and tile
// registry are globals shared by the whole process, which is why load() clears the flags before a
// run and TearDown undoes the rest after it.
class Loader : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Tile pictures go first because their cells point at loaded sheets; releasing the sheets
        // earlier would leave the registry with dangling pointers in between.
        freeTilePictureRegistry();
        releaseLoadedResources();
        loaderFailed.store(0);
        loaderPackPath = "data.qmp";
    }
    // Writes the pack and loads it on this thread.
    void load(const TinyPack& pack)
    {
        loaderPackPath = pack.write(testsupport::freshDir("loader")).string();
        // A 1 left by an earlier run would satisfy the checks on this one, so both flags start at
        // 0.
        loaderFinished.store(0);
        loaderFailed.store(0);
        runLoader();
    }
    RecordingRenderer renderer;
};

TEST_F(Loader, ACompletePackLoadsEveryAsset)
{
    load(TinyPack{});
    // An assertion that ends the test, since the lines below dereference pointers that a failed
    // load can leave null. The loader's own error text is printed as the reason.
    ASSERT_EQ(loaderFinished.load(), 1) << loaderError();
    EXPECT_EQ(loaderFailed.load(), 0);
    ASSERT_NE(uiResources, nullptr);
    for (int i = 0; i < SampleCount; ++i)
        EXPECT_NE(LoadedAssets::samples[i], nullptr) << kSampleFiles[i];
    for (QMOggStream* m : LoadedAssets::music)
        EXPECT_NE(m, nullptr);
    for (const ImageRow& row : kImages)
        EXPECT_NE(*row.slot, nullptr) << row.file;
    EXPECT_EQ(particleSheetSprite->blendMode, 18);
    // Two neighbouring images with opposite expectations: a loader that gave every image the same
    // filtering would fail one of the two.
    EXPECT_EQ(uiResources->images.get(104)->bilinear, 0);
    EXPECT_EQ(uiResources->images.get(103)->bilinear, 1);
    for (const SampleVolume& v : kAmbientVolumes)
        EXPECT_FLOAT_EQ(sample(v.sample)->volume, v.volume) << kSampleFiles[v.sample];
    // These two expected volumes are written out here rather than read from a table the loader
    // shares, so a wrong table entry cannot hide behind itself.
    EXPECT_FLOAT_EQ(sample(SfxChirpShort)->volume, 1.0f);
    EXPECT_FLOAT_EQ(sample(SfxClapSmall)->volume, 1.0f);
}

TEST_F(Loader, WhiteImagesKeepTheAlphaOfTheirPicture)
{
    TinyPack pack;
    // The edit changes the UI file's contents before the pack is written, so the loader meets the
    // picture as it would any stored one.
    pack.editUi = [](uic::UiFile& ui) {
        ui.images[100].ref = -1;
        ui.images[100].bytes = tinyPicture(0x20406080u);
    };
    load(pack);
    ASSERT_EQ(loaderFinished.load(), 1) << loaderError();
    QMSprite* white = LoadedAssets::whiteImage100;
    ASSERT_NE(white, nullptr);
    // The white version has to be a sprite of its own. Whitening the picture in place would also
    // change what the UI draws from image 100.
    ASSERT_NE(white, uiResources->images.get(100));
    // The colour 0x20406080 given to the pack comes back as pixel 0x80604020, its bytes in reverse
    // order. Alpha is therefore the top byte, 0x80, and whitening sets the other three to FF.
    EXPECT_EQ(white->pixels[0], 0x80FFFFFFu) << "red, green and blue 255, alpha kept";
    EXPECT_EQ(uiResources->images.get(100)->pixels[0], 0x80604020u) << "the picture itself is unchanged";
}

TEST_F(Loader, MissingSilhouettePictureLeavesItsCopyNull)
{
    TinyPack pack;
    // Keeping 101 entries leaves indexes 0 to 100, so image 100 can still be copied while 101 and
    // 103 have no source.
    pack.editUi = [](uic::UiFile& ui) { ui.images.resize(101); };
    load(pack);
    // Picture 101 is gone; the firework sheets need it, so the load fails,
    // but the copies made before the check are there.
    EXPECT_EQ(loaderFailed.load(), 1);
    EXPECT_NE(LoadedAssets::whiteImage100, nullptr);
    EXPECT_EQ(LoadedAssets::whiteImage101, nullptr);
    EXPECT_EQ(LoadedAssets::whiteImage103, nullptr);
}

// One way to spoil a pack, paired with text the resulting error must contain. The damage is
// applied to the TinyPack in memory, so it can drop a file, replace its bytes or register an edit
// of the UI file.
struct FailureCase {
    const char* name;
    std::function<void(TinyPack&)> damage;
    const char* named;    // what loaderError must mention
    const char* why = ""; // and what it says is wrong with it
};

// Loader already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class LoaderFailure : public Loader, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoaderFailure, EndsWithTheFailedFlagAndNamesWhatFailed)
{
    TinyPack pack;
    // Damage has to come before load(), which writes the pack to disk and runs the loader in one
    // go.
    GetParam().damage(pack);
    load(pack);
    EXPECT_EQ(loaderFailed.load(), 1);
    EXPECT_EQ(loaderFinished.load(), 0);
    // Not the same question as the flag above: a load that was asked to stop also raises
    // loaderFailed, yet loadFailed() stays false for it.
    EXPECT_TRUE(loadFailed());
    EXPECT_NE(loaderError().find(GetParam().named), std::string::npos) << loaderError();
    EXPECT_NE(loaderError().find(GetParam().why), std::string::npos) << loaderError();
    // Whatever was loaded is freed by the release, with nothing leaked.
}

// Each row's name becomes part of a test name, so it must be unique and made of letters, digits
// and underscores. Where a row resizes the image list to n, indexes 0 to n-1 survive and image n
// is the first one missing, which is the one the error has to name.
const FailureCase kFailures[] = {
    {"noUiFile", [](TinyPack& p) { p.missing.insert(kUiFile); }, "UI file", "it is not in the pack"},
    {"damagedUiFile",
     [](TinyPack& p) {
         p.replaced[kUiFile] = {1, 2, 3};
     },
     "UI file", "it is damaged"},
    {"noImage6", [](TinyPack& p) { p.editUi = [](uic::UiFile& ui) { ui.images.resize(6); }; }, "UI image 6",
     "the UI file has none"},
    {"noTileSheet", [](TinyPack& p) { p.editUi = [](uic::UiFile& ui) { ui.images.resize(103); }; }, "UI image 103"},
    {"emptyCellLayout",
     [](TinyPack& p) {
         p.editUi = [](uic::UiFile& ui) { ui.trees[uires::tree::TREE_TILE_TIKI_BOMB].root.children.clear(); };
     },
     "cell layout of Bomb Tiki"},
    {"noPicture", [](TinyPack& p) { p.missing.insert("images\\debris.png"); }, "images\\debris.png",
     "it is not in the pack"},
    {"damagedPicture",
     [](TinyPack& p) {
         // Only the start of a PNG signature: the file is found in the pack but cannot be decoded,
         // so the error must say damaged rather than not in the pack.
         p.replaced["images\\lava_boom.png"] = {0x89, 'P', 'N', 'G'};
     },
     "images\\lava_boom.png", "it is damaged"},
    {"noWav", [](TinyPack& p) { p.missing.insert("sfx\\crowd\\cheer big.ogg"); }, "cheer big"},
    {"damagedWav",
     [](TinyPack& p) {
         p.replaced["sfx\\thud.wav"] = {'R', 'I', 'F', 'F'};
     },
     "thud", "it is damaged"},
    {"damagedOgg",
     [](TinyPack& p) {
         p.replaced["sfx\\Tiki Power.ogg"] = {'O', 'g', 'g', 'S'};
     },
     "Tiki Power"},
    {"noMusic", [](TinyPack& p) { p.missing.insert("ogg\\Minigame.ogg"); }, "Minigame", "it is not in the pack"},
    {"damagedMusic", [](TinyPack& p) { p.replaced["ogg\\plinky.ogg"] = {1}; }, "plinky"},
    {"flatCellLayout",
     [](TinyPack& p) {
         // One child stays, unlike the Bomb Tiki row, which removes them all: a layout that is not
         // empty can still be unusable and must be refused.
         p.editUi = [](uic::UiFile& ui) { ui.trees[uires::tree::TREE_TILE_MELON].root.children.resize(1); };
     },
     "cell layout of Melon"},
    {"noGraph", [](TinyPack& p) { p.missing.insert("splines\\crab.spl"); }, "crab.spl"},
    {"damagedGraph",
     [](TinyPack& p) {
         p.replaced["splines\\febirds.spl"] = {9, 0, 0, 0};
     },
     "febirds.spl"},
    {"noShapeSet", [](TinyPack& p) { p.missing.insert("2dgeom\\circle.2dg"); }, "circle.2dg"},
    {"damagedShapeSet", [](TinyPack& p) { p.replaced["2dgeom\\break2.2dg"] = {1}; }, "break2.2dg"},
    {"damagedFireworkShape",
     [](TinyPack& p) {
         p.replaced["fireworks\\big ball.pt"] = {3, 0, 1};
     },
     "big ball.pt", "it is damaged"},
};

INSTANTIATE_TEST_SUITE_P(Damage, LoaderFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Loader, NoPackOrADamagedOneFails)
{
    const auto dir = testsupport::freshDir("loader-nopack");
    // The order of the two rounds matters. They share one directory, and the empty entry writes no
    // file, so it tests a missing pack only while it runs before the round that creates data.qmp.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{0x1F, 0x8B, 8, 0, 1, 2}}) {
        loaderPackPath = (dir / "data.qmp").string();
        if (!bytes.empty()) {
            FILE* f = std::fopen(loaderPackPath.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        // Cleared in each round, or the first round's failure would pass for the second's. load()
        // is not used because it would write a valid pack.
        loaderFailed.store(0);
        runLoader();
        EXPECT_EQ(loaderFailed.load(), 1);
        EXPECT_NE(loaderError().find("pack"), std::string::npos) << loaderError();
        EXPECT_EQ(uiResources, nullptr);
    }
}

// Shows the order of loading through what a failure leaves behind: the UI file and the pack's
// images are complete, and samples are present up to the one that failed.
TEST_F(Loader, AMissingSampleKeepsTheSamplesBeforeItUntilRelease)
{
    TinyPack pack;
    pack.missing.insert("sfx\\ting.wav");
    load(pack);
    ASSERT_EQ(loaderFailed.load(), 1);
    EXPECT_NE(uiResources, nullptr);
    // Samples load in index order and the load stops at the first failure, so an entry is set
    // exactly when its index is below SfxTing.
    for (int i = 0; i < SampleCount; ++i)
        EXPECT_EQ(LoadedAssets::samples[i] != nullptr, i < SfxTing) << kSampleFiles[i];
    for (const ImageRow& row : kImages)
        EXPECT_NE(*row.slot, nullptr);
    // TearDown releases once more after this, so a release with nothing left to free has to be
    // harmless.
    releaseLoadedResources();
    EXPECT_EQ(uiResources, nullptr);
    for (QMWave* w : LoadedAssets::samples)
        EXPECT_EQ(w, nullptr);
}

// A random tile is picked by walking the registry's pictures, so the order
// the games' pictures and the board's specials register in shows in every
// deal: the registry walks them by size, the sizes newest first.
TEST_F(Loader, ThePicturesRegisterInTheOrderEveryDealDependsOn)
{
    load(TinyPack{});
    ASSERT_EQ(loaderFinished.load(), 1) << loaderError();
    EXPECT_EQ(tilePictureLoadOrder().size(), 42u);
    // Grouped by size as columns x rows: 1 + 5 + 3 + 12 + 19 + 2 = 42 ids, matching the count
    // checked above. The comparison is by position, so the right ids in another order fail too.
    const std::vector<int> expected = {
        0x3006,                                                         // 1 x 4
        0x4000, 0x5000, 0x5001, 0x5002, 0x5003,                         // 1 x 1
        0x409,  0x501,  0x3008,                                         // 2 x 2
        0x207,  0x502,  0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, // 1 x 3
        0x2007, 0x2008, 0x2009, 0x3003,                                 //
        0x100,  0x101,  0x102,  0x103,  0x104,  0x105,  0x106,  0x500,  // 1 x 2
        0x503,  0x6000, 0x6001, 0x3002, 0x3000, 0x3001, 0x3004, 0x3007, //
        0x300A, 0x3009, 0x3005,                                         //
        0x81,   0x308,                                                  // 2 x 1
    };
    std::vector<int> walked;
    forEachTilePicture([&](TilePicture* p) { walked.push_back(p->id); });
    EXPECT_EQ(walked, expected);
}

TEST_F(Loader, TheTileKindsAreRegisteredAndConfigured)
{
    load(TinyPack{});
    ASSERT_EQ(loaderFinished.load(), 1) << loaderError();
    for (const TilePictureRow& row : tilePictureLoadOrder()) {
        TilePicture* p = findTilePicture(row.id);
        ASSERT_NE(p, nullptr) << row.name;
        // A picture has one cell for each square of its grid, so a 2 x 2 picture must have 4 and a
        // 1 x 3 picture 3.
        EXPECT_EQ(p->cellCount, row.cols * row.rows) << row.name;
    }
    TilePicture* rainbow = findTilePicture(TileKind::kFireworkRainbow);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rainbow->cell(i)->wildcard, 1) << i;
    // Kind 0x500 is one of the 1 x 2 pictures, so cells 0 and 1 are the whole of it.
    TilePicture* battery = findTilePicture(0x500);
    EXPECT_EQ(battery->cell(0)->acceptsWildcard, 0);
    EXPECT_EQ(battery->cell(1)->acceptsWildcard, 0);
    EXPECT_EQ(battery->quota, 1);
    EXPECT_EQ(findTilePicture(kKindBomb)->maxPerCell, 2);
    EXPECT_EQ(findTilePicture(kKindBlueprint)->quota, 1);
    EXPECT_EQ(findTilePicture(TileKind::kVolcanoTiki)->maxPerCell, 1);
    // The fruit's first cells carry the stall's colours of the fruit.
    const struct {
        int kind;
        uint32_t colour;
    } fruitColours[] = {
        {TileKind::kApple, 0xFF00FF00u},      {TileKind::kLemon, 0xFF808000u},  {TileKind::kOrange, 0xFFFF8000u},
        {TileKind::kStrawberry, 0xFFFF0000u}, {TileKind::kBanana, 0xFFFFFF00u}, {TileKind::kMelon, 0x80FF0000u},
        {TileKind::kPineapple, 0xFFFFFF80u},  {TileKind::kGrapes, 0xFFFF00FFu}, {TileKind::kCoconut, 0xC0FFFFFFu},
        {TileKind::kPlum, 0xFFFFC040u},
    };
    // The whole value is compared, alpha included: the melon's 0x80 and the coconut's 0xC0 differ
    // from the FF of the others.
    for (const auto& f : fruitColours)
        EXPECT_EQ(findTilePicture(f.kind)->cell(0)->averageColour, f.colour) << std::hex << f.kind;
    for (int kind : {TileKind::kFireworkRed, TileKind::kFireworkBlue, TileKind::kFireworkGreen,
                     TileKind::kFireworkYellow, TileKind::kFireworkPurple, TileKind::kFireworkMetal,
                     TileKind::kFireworkRainbow, TileKind::kFireworkSky, TileKind::kFireworkSpotty}) {
        TilePicture* p = findTilePicture(kind);
        SubImage* middle = p->cell(1);
        // Both alternate links of the middle cell lead back to itself, so following either one
        // stays on that cell.
        EXPECT_EQ(middle->altPrevRow, middle) << std::hex << kind;
        EXPECT_EQ(middle->altNextRow, middle) << std::hex << kind;
        // Checked on all nine kinds so that a wildcard flag set on more than the rainbow is
        // caught.
        EXPECT_EQ(p->cell(0)->wildcard, kind == TileKind::kFireworkRainbow ? 1 : 0) << std::hex << kind;
        EXPECT_FLOAT_EQ(p->spawnRecords[1].multiplier, 5.0f) << std::hex << kind;
        EXPECT_NE(p->glowColour, 0xFFFFFFFFu) << "a glow of its own: " << std::hex << kind;
    }
    EXPECT_EQ(findTilePicture(TileKind::kFireworkRed)->glowColour, 0xFFFF2020u) << "red, as the rocket is";
    // Compares pointers: the outline uses the very sprite made at load, not a further copy of it.
    EXPECT_EQ(outlineSheets.silhouette[2], LoadedAssets::whiteImage101);
}

// A highlighted fruit is its own cell drawn once more, added onto itself:
// white at the highlight's alpha from the fruit sheet, blended additively for
// that draw alone.
TEST_F(Loader, AHighlightedFruitAddsItsCellOntoItself)
{
    // Keeps the blend mode each drawn sprite has while it is drawn.
    struct BlendRecorder : RecordingRenderer {
        std::vector<int> blends;
        void drawSpriteCoordsColour(QMSprite* sprite, Colour colour, float x0, float y0, float x1, float y1, float u0,
                                    float v0, float u1, float v1) override
        {
            // The mode is noted during the call because the sheet is back to its usual mode once
            // drawHighlight returns. Forwarding to the base afterwards keeps blends and calls in
            // step, entry for entry.
            blends.push_back(sprite ? sprite->blendMode : -1);
            RecordingRenderer::drawSpriteCoordsColour(sprite, colour, x0, y0, x1, y1, u0, v0, u1, v1);
        }
    };
    load(TinyPack{});
    ASSERT_EQ(loaderFinished.load(), 1) << loaderError();
    for (int kind : {TileKind::kOrange, TileKind::kApple, TileKind::kLemon}) {
        SCOPED_TRACE(kind);
        SubImage* cell = findTilePicture(kind)->cell(0);
        ASSERT_TRUE(cell && cell->sheet);
        BlendRecorder rec;
        cell->drawHighlight(&rec, 100, 100, 1, 0.75f);
        ASSERT_EQ(rec.calls.size(), 1u);
        ASSERT_EQ(rec.blends.size(), 1u);
        EXPECT_EQ(rec.calls[0].sprite, cell->sheet);
        // White with alpha 0.75: 0.75 x 255 = 191.25, cut to 191, which is 0xBF.
        EXPECT_EQ(rec.calls[0].colour, 0xBFFFFFFFu);
        EXPECT_EQ(rec.blends[0], BlendAdditive);
        // The first four recorded arguments are the screen corners; what follows is the source
        // area. It is held as two corners, hence x + w and y + h in the expected values.
        const std::vector<float> source(rec.calls[0].args.begin() + 4, rec.calls[0].args.end());
        EXPECT_EQ(source,
                  (std::vector<float>{cell->sourceRect.x, cell->sourceRect.y, cell->sourceRect.x + cell->sourceRect.w,
                                      cell->sourceRect.y + cell->sourceRect.h}));
        // The sheet is shared with ordinary draws, so an additive mode left on it would spill over
        // into them.
        EXPECT_EQ(cell->sheet->blendMode, BlendAlpha);
    }
}

// Firework shapes are the lenient case: an absent one is tolerated, while a damaged one, as in the
// failure table, ends the load.
TEST_F(Loader, AMissingFireworkShapeOnlyLeavesItsEntryEmpty)
{
    TinyPack pack;
    pack.missing.insert("fireworks\\wolf.pt");
    load(pack);
    ASSERT_EQ(loaderFinished.load(), 1) << loaderError();
    // The count still includes the empty slot, so code that walks the shapes up to it must expect
    // a null entry.
    EXPECT_EQ(fireworkShapeCount, 24);
    for (int i = 0; i < 23; ++i)
        EXPECT_NE(fireworkShapes[i], nullptr) << fireworkShapeFile(i);
    EXPECT_EQ(fireworkShapes[23], nullptr);
    releaseLoadedResources();
    EXPECT_EQ(fireworkShapeCount, 0);
    EXPECT_EQ(fireworkShapes[0], nullptr);
}

TEST_F(Loader, WaypointGraphsAreScaledToTheGameWithTruncation)
{
    load(TinyPack{});
    ASSERT_EQ(loaderFinished.load(), 1) << loaderError();
    struct Expect {
        SplineGraph* graph;
        int x0, y0, x1, y1; // the nodes (4, 7) and (-3, 10) after scaling
    };
    // With a factor of 1.25, 4 gives 5, 7 gives 8.75 and so 8, -3 gives -3.75 and so -3, and 10
    // gives 12.5 and so 12. The third graph is scaled only across, so its heights stay 7 and 10.
    const Expect cases[] = {
        {birdsGraph, 5, 8, -3, 12},
        {crabGraph, 5, 8, -3, 12},
        {febirdsGraph, 5, 7, -3, 10},
    };
    for (const Expect& c : cases) {
        ASSERT_NE(c.graph, nullptr);
        ASSERT_EQ(c.graph->count, 2);
        EXPECT_EQ(c.graph->first->x, c.x0);
        EXPECT_EQ(c.graph->first->y, c.y0);
        EXPECT_EQ(c.graph->first->next->x, c.x1);
        EXPECT_EQ(c.graph->first->next->y, c.y1);
    }
}

TEST(LoaderScaling, FebirdsKeepsItsHeightAndEveryProductTruncatesTowardZero)
{
    SplineGraph g;
    g.appendNode(4, 7);
    // 3 and -3 tell truncation from its neighbours: 3.75 would round to 4, and -3.75 would become
    // -4 by rounding or by flooring.
    g.appendNode(3, 7);
    g.appendNode(-3, 10);
    scaleSplineGraph(g, 1.25f, 1.0f);
    EXPECT_EQ(g.first->x, 5);
    EXPECT_EQ(g.first->next->x, 3) << "3.75 truncates";
    EXPECT_EQ(g.first->next->next->x, -3) << "-3.75 truncates toward zero";
    EXPECT_EQ(g.first->next->next->y, 10);
}

// A stop asked while the load runs (the program ending during the splash)
// ends it before the next resource, wherever it stands: the pack, the UI
// file, one of its pictures, a picture, a sample, the music, a graph. No
// resource after that is read, the load ends as stopped rather than damaged,
// and what was read is freed with nothing leaked. The stop is asked from
// the probe, when the load reaches the resource named.
TEST_F(Loader, AStopEndsTheLoadBeforeTheNextResource)
{
    const std::string stopAt[] = {
        "",              // the pack itself
        kUiFile,         // the UI file
        "UI picture 0",  // its first picture
        "UI picture 40", // one in the middle
        kImages[0].file, // the pack's own pictures
        kSampleFiles[3], // a sample
        kMusicFiles[1],  // a tune
        kGraphs[0].file, // a graph
    };
    for (const std::string& at : stopAt) {
        TinyPack pack;
        const std::string path = pack.write(testsupport::freshDir("loader-stop")).string();
        // The pack is announced by its full path, known only once it is written, so the empty
        // entry is swapped for that path here.
        const std::string wanted = at.empty() ? path : at;
        std::vector<std::string> heard;
        // The probe hears each resource's name before it is read. Asking for the stop from inside
        // it pins the stop to an exact point without a second thread or any timing.
        setLoaderResourceProbe([&](const std::string& name) {
            heard.push_back(name);
            if (name == wanted)
                requestLoaderStop();
        });
        loaderPackPath = path;
        loaderFinished.store(0);
        loaderFailed.store(0);
        runLoader();
        // The probe holds references to this round's locals, so it must be removed before they go
        // out of scope.
        setLoaderResourceProbe({});
        EXPECT_EQ(loaderFailed.load(), 1) << wanted;
        EXPECT_EQ(loaderFinished.load(), 0) << wanted;
        EXPECT_TRUE(loaderStopped()) << wanted;
        // Both kinds of ending set loaderFailed; only loaderStopped() and loadFailed() tell a
        // requested stop from real damage.
        EXPECT_FALSE(loadFailed()) << "a stopped load shows no error box";
        EXPECT_NE(loaderError().find("stopped"), std::string::npos) << loaderError();
        ASSERT_FALSE(heard.empty());
        // The last name heard must be the one that asked for the stop; a later name would mean
        // another resource was started.
        EXPECT_EQ(heard.back(), wanted) << "the load went on past the stop";
        freeTilePictureRegistry();
        releaseLoadedResources();
        // load() clears only the two flags, so a stop request that outlived this round would also
        // end the full load after the loop.
        resetLoaderState();
    }
    // A load that is not stopped is whole again.
    load(TinyPack{});
    EXPECT_EQ(loaderFinished.load(), 1) << loaderError();
    EXPECT_FALSE(loaderStopped());
}

struct ExtensionCase {
    const char* path;
    bool ogg;
};

// The cases cover the near misses: an earlier .ogg followed by .wav, a name without a dot, a dot
// that belongs to the folder, and extensions one character too long or too short.
TEST(LoaderExtension, OnlyTheLastExtensionDecidesIgnoringCase)
{
    const ExtensionCase cases[] = {
        {"sfx\\a.ogg", true},      {"sfx\\a.OGG", true},  {"sfx\\a.Ogg", true},
        {"sfx\\x.ogg.wav", false}, {"sfx\\a.wav", false}, {"sfx\\ogg", false},
        {"sfx.ogg\\noext", false}, {"a.ogg2", false},     {"a.og", false},
    };
    for (const ExtensionCase& c : cases)
        EXPECT_EQ(isOggPath(c.path), c.ogg) << c.path;
}

TEST_F(Loader, AWavNamedLikeOggIsReadAsWav)
{
    // The loader must not guess from the content: a WAV file stored under an
    // ".ogg" name fails, and an Ogg file under ".wav" fails.
    TinyPack pack;
    // The bytes are those of a sample that loads under its own name, so the failure can come only
    // from the .ogg name choosing the wrong reader.
    pack.replaced["sfx\\crackle 1.ogg"] = pack.files()["sfx\\click.wav"];
    load(pack);
    EXPECT_EQ(loaderFailed.load(), 1);
    EXPECT_NE(loaderError().find("crackle 1"), std::string::npos) << loaderError();
}

} // namespace
