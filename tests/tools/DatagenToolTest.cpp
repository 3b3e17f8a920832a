/*
 * Runs the datagen program as a child process on short source texts and checks its exit status,
 * its messages and the bytes it writes. Each test works in a scratch folder made by SetUp; run
 * puts the source there, catches stderr in err and returns the status, after which the test
 * decodes the output files itself. The tests exist only in builds that define DATAGEN_EXE.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

#ifdef DATAGEN_EXE

namespace {

class Datagen : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::freshDir("datagen"); }

    // Runs datagen with the source text written to SRC; returns the status.
    int run(const std::string& cmd, const std::string& source, const std::string& tail)
    {
        testsupport::writeFile(dir / "src.txt", source);
        // The shell splits this line, so the paths are quoted. The tail goes in as it stands,
        // which is why callers pass their paths through q.
        std::string line = std::string("'") + DATAGEN_EXE + "' " + cmd + " '" + (dir / "src.txt").string() + "' " +
                           tail + " 2>'" + (dir / "err.txt").string() + "'";
        int raw = std::system(line.c_str());
        err = testsupport::readFile(dir / "err.txt");
        // A run that did not exit normally becomes -1, which matches none of the statuses the
        // tests expect.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

    fs::path dir;
    std::string err;
};

float f32(const std::string& b, size_t at)
{
    // Copied rather than cast, since the offsets follow 2-byte fields and need not be aligned for
    // a float.
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The piece's origin (px, py) is repeated on each of its vertices; x and y are the vertex's offset
// from it.
struct Vertex {
    float px, py, x, y;
};

// The pieces of a .2dg file in file order, one entry per vertex.
std::vector<Vertex> readShapeSet(const std::string& b)
{
    std::vector<Vertex> v;
    int16_t pieces;
    std::memcpy(&pieces, b.data(), 2);
    // After the 2-byte piece count, each piece has 10 bytes of head (two floats and a 16-bit
    // triangle count) and then 8 bytes per vertex. A single piece of two triangles takes 2 + 10 +
    // 6 * 8 = 60 bytes.
    size_t at = 2;
    for (int p = 0; p < pieces; ++p) {
        float px = f32(b, at), py = f32(b, at + 4);
        int16_t n;
        std::memcpy(&n, b.data() + at + 8, 2);
        at += 10;
        for (int t = 0; t < 3 * n; ++t, at += 8)
            v.push_back({px, py, f32(b, at), f32(b, at + 4)});
    }
    // Ending exactly at the file's size shows that the counts agree with the data and nothing
    // trails it.
    EXPECT_EQ(at, b.size());
    return v;
}

} // namespace

TEST_F(Datagen, MistakesInASourceNameTheFileTheLineAndTheRule)
{
    struct Case {
        const char* cmd;
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"fireworks", "circle 50 50 10\n", "src.txt:1: \"circle\" before the first \"shape\""},
        {"fireworks", "shape big\n  points 300\n  circle 50 50 40\n", "src.txt:1: shape \"big\" has 300 points"},
        {"fireworks", "shape a\n  outline 1 2 3\n", "src.txt:2: needs at least 3 x y pairs"},
        {"shapes", "set s\n  iris 30 0.9 2\n", "src.txt:2: the ring's segment count must be a multiple of 4"},
        {"splines", "graph g\n  visible 512 480\n  node a 10 10\n  node b 20 20\n  link a b\n",
         "src.txt:1: graph \"g\" has no waypoint outside the visible area"},
        {"splines", "graph g\n  node a 10 10\n  link a zz\n", "src.txt:3: no node \"zz\" above this line"},
        {"midi", "bars 1\ntrack t channel 1\n  c4:1 d4:2\n", "track \"t\" lasts 3 beats, the loop 4"},
        {"midi", "track t channel 1\n  c#:1\n", "src.txt:2: \"c#\" has no octave"},
        {"midi", "track t channel 1\n  [ c4:1 d4:1\n", "src.txt:2: \"[\" without its \"]xN\""},
        {"midi", "peak 1.5\ntrack t channel 1\n  c4:4\n", "src.txt:1: the peak lies above 0 and at most 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The midi command writes one named file, the others write into a folder.
        const std::string out = std::string(c.cmd) == "midi" ? q(dir / "out.mid") : q(dir / "out");
        EXPECT_EQ(run(c.cmd, c.source, out), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

TEST_F(Datagen, ANormalisedSetComesBackToItsProportionsWhenTheLoaderNormalisesIt)
{
    // The same cut written plain and written for normalising.
    ASSERT_EQ(run("shapes", "set plain\n  shards 3 3 0.3 5\nset norm\n  normalised\n  shards 3 3 0.3 5\n", q(dir)), 0)
        << err;
    const std::vector<Vertex> plain = readShapeSet(testsupport::readFile(dir / "plain.2dg"));
    std::vector<Vertex> norm = readShapeSet(testsupport::readFile(dir / "norm.2dg"));
    ASSERT_EQ(plain.size(), norm.size());
    // 3 by 3 cells of two triangles with three vertices each make 54.
    ASSERT_EQ(plain.size(), 3u * 3 * 2 * 3);
    // The loader divides each offset by the extent of origin + offset.
    float minX = 1e6f, maxX = -1e6f, minY = 1e6f, maxY = -1e6f;
    // The extent spans the whole set, not one piece, so all offsets on an axis share one divisor.
    for (const Vertex& v : norm) {
        minX = std::min(minX, v.px + v.x);
        maxX = std::max(maxX, v.px + v.x);
        minY = std::min(minY, v.py + v.y);
        maxY = std::max(maxY, v.py + v.y);
    }
    for (size_t i = 0; i < norm.size(); ++i) {
        // Normalising touches the offsets alone; the origins must match as written.
        EXPECT_FLOAT_EQ(norm[i].px, plain[i].px);
        EXPECT_FLOAT_EQ(norm[i].py, plain[i].py);
        EXPECT_NEAR(norm[i].x / (maxX - minX), plain[i].x, 1e-5);
        EXPECT_NEAR(norm[i].y / (maxY - minY), plain[i].y, 1e-5);
        // Read as the shatter reads it, every vertex lies on the picture.
        EXPECT_LE(std::fabs(plain[i].px + plain[i].x), 0.5f + 1e-6f);
        // Here the y offset runs against the origin's y, hence the difference where x takes the
        // sum. The picture is centred on zero, so half its size, 0.5, is the limit.
        EXPECT_LE(std::fabs(plain[i].y - plain[i].py), 0.5f + 1e-6f);
    }
}

TEST_F(Datagen, GraphsAreStoredDividedByTheLoadersScale)
{
    // Node b at x 900 lies beyond the visible 640, which meets the tool's demand for a waypoint
    // outside the visible area.
    ASSERT_EQ(run("splines",
                  "graph g\n  scale 1.25 1\n  visible 640 480\n  node a 500 100\n  node b 900 120\n"
                  "  link a b\n",
                  q(dir)),
              0)
        << err;
    const std::string b = testsupport::readFile(dir / "g.spl");
    // A 4-byte node count, two nodes of 8 bytes and three more 4-byte fields make 32 bytes; the
    // first 20 are decoded below.
    ASSERT_EQ(b.size(), 4u + 2 * 8 + 4 + 4 + 4);
    int32_t v[5];
    std::memcpy(v, b.data(), sizeof v);
    EXPECT_EQ(v[0], 2);   // nodes
    EXPECT_EQ(v[1], 400); // 500 / 1.25
    EXPECT_EQ(v[2], 100);
    // 900 / 1.25; the y values keep their size because their scale is 1.
    EXPECT_EQ(v[3], 720);
    EXPECT_EQ(v[4], 120);
}

TEST_F(Datagen, TheLoopFoldsTheRenderingsTailOntoItsStart)
{
    // One second at 60 beats a minute is a 22050-frame loop; the 0.5 s past
    // it lands on the first half.
    auto le = [](std::string& s, uint32_t v, int n) {
        // WAV fields are stored low byte first, whatever the machine's own order.
        for (int k = 0; k < n; ++k)
            s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    };
    const uint32_t frames = 22050 + 11025;
    std::string wav = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of headers plus 66150 of samples
    // give 66186.
    le(wav, 36 + frames * 2, 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);
    // Plain PCM, one channel, 22050 frames a second; at 2 bytes a frame that is 44100 bytes a
    // second.
    le(wav, 1, 2);
    le(wav, 1, 2);
    le(wav, 22050, 4);
    le(wav, 44100, 4);
    le(wav, 2, 2);
    le(wav, 16, 2);
    wav += "data";
    le(wav, frames * 2, 4);
    // The loop's body is 1000 throughout and the tail 500, so after folding the first half stands
    // at 1500 and the second at 1000.
    for (uint32_t i = 0; i < frames; ++i)
        le(wav, i < 22050 ? 1000 : 500, 2);
    testsupport::writeFile(dir / "in.wav", wav);
    // The fold peaks at -3 dB unless the score names its own peak.
    const struct {
        const char* header;
        double peak;
    } cases[] = {{"", 0.7}, {"peak 0.25\n", 0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        ASSERT_EQ(run("loop", std::string("tempo 60\nbeats 1\nbars 1\n") + c.header + "track t channel 1\n  r:1\n",
                      q(dir / "in.wav") + " " + q(dir / "out.wav")),
                  0)
            << err;
        const std::string out = testsupport::readFile(dir / "out.wav");
        ASSERT_EQ(out.size(), 44u + 22050 * 2);
        int16_t first, last;
        std::memcpy(&first, out.data() + 44, 2);
        std::memcpy(&last, out.data() + out.size() - 2, 2);
        // The first frame lies in the folded half and so carries the peak: 0.25 * 32767 rounds to
        // 8192.
        EXPECT_EQ(first, static_cast<int16_t>(std::lround(c.peak * 32767)));
        // The last frame got no tail, so it keeps two thirds of the first, about 5461 beside 8192.
        // The tolerance allows for rounding to whole samples.
        EXPECT_NEAR(double(last) / first, 1000.0 / 1500.0, 1e-3);
    }
}

#endif
