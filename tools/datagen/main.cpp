// datagen: writes the pack's generated files from their text sources.
//   datagen fireworks SRC OUTDIR        firework shapes (.pt), one per "shape"
//   datagen shapes SRC OUTDIR           break-up shape sets (.2dg), one per "set"
//   datagen splines SRC OUTDIR          waypoint graphs (.spl), one per "graph"
//   datagen midi SCORE OUT.mid          a looping score as a MIDI file
//   datagen loop SCORE IN.wav OUT.wav   the score's rendering made into a seamless loop
// Exit status 0 on success, 1 on a mistake in a source (reported as
// file:line: message), 2 on bad usage.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Music.h"
#include "ShapeFiles.h"

int main(int argc, char** argv)
{
    auto usage = [] {
        std::fprintf(stderr, "usage: datagen fireworks|shapes|splines SRC OUTDIR\n"
                             "       datagen midi SCORE OUT.mid\n"
                             "       datagen loop SCORE IN.wav OUT.wav\n");
        return 2;
    };
    if (argc < 4)
        return usage();
    const std::string cmd = argv[1];
    try {
        datagen::TextSource src(argv[2]);
        if (cmd == "fireworks" || cmd == "shapes" || cmd == "splines") {
            if (argc != 4)
                return usage();
            std::filesystem::create_directories(argv[3]);
            if (cmd == "fireworks")
                datagen::buildFireworkShapes(src, argv[3]);
            else if (cmd == "shapes")
                datagen::buildShapeSets(src, argv[3]);
            else
                datagen::buildSplineGraphs(src, argv[3]);
        } else if (cmd == "midi" && argc == 4) {
            datagen::buildMidi(src, argv[3]);
        } else if (cmd == "loop" && argc == 5) {
            const datagen::ScoreTiming timing = datagen::readTiming(src);
            datagen::foldLoop(timing, argv[3], argv[4], timing.peak);
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
