// uic: the UI compiler. Turns the readable layout source (YAML files, split
// by area of the game) into the UI resource file the game reads, and any UI
// resource file back into source.
//
//   uic compile [--gen DIR] [--header FILE] [--permissive] -o OUT.uie SOURCE...
//   uic dump IN.uie -o DIR
//   uic preview [--gen DIR] -o DIR [--tree N|NAME]... [--area FILE]... [--together NAME] SOURCE...
//
// SOURCE is a YAML file or a folder searched for *.yaml. "@gen/" paths in the
// source point into DIR of --gen (generated fonts and pictures). preview
// compiles the sources and draws the chosen trees (by number or name, or every
// tree of an area's file; all trees when none is chosen) at the game size into
// DIR/tree-NNN-NAME.png; with --together, all of them in one picture,
// DIR/NAME.png, the way a screen stacks them.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "UiBinary.h"
#include "Preview.h"
#include "UiDump.h"
#include "UiSource.h"

namespace fs = std::filesystem;

namespace {

// Returns the exit code as well as printing, so a parser can leave with `return usage()`. The
// value 2 marks a bad command line, while 1 is used for work that failed and 0 for success.
int usage()
{
    std::fprintf(
        stderr,
        "usage: uic compile [--gen DIR] [--header FILE] [--permissive] -o OUT.uie SOURCE...\n"
        "       uic dump IN.uie -o DIR\n"
        "       uic preview [--gen DIR] -o DIR [--tree N|NAME]... [--area FILE]... [--together NAME] SOURCE...\n");
    return 2;
}

bool writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    // A bare name such as "out.uie" has an empty parent path, so there is no folder to create and
    // the call is skipped.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    // Binary mode keeps every byte as given; text mode on Windows would expand each 0x0A in the
    // resource data to two bytes.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One test covers both steps: a failed open leaves the stream in a failed state, and the write
    // then does nothing.
    return static_cast<bool>(out);
}

int compile(const std::vector<std::string>& args)
{
    uic::CompileOptions options;
    fs::path out, header;
    std::vector<fs::path> sources;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option counts only when a value follows it. A trailing "-o" fails this test, falls
        // through to the leading dash check and ends in the usage text. The value is consumed by
        // the ++i, so it may itself begin with a dash, and a repeated option keeps its last value.
        if ((a == "-o" || a == "--gen" || a == "--header") && i + 1 < args.size()) {
            const std::string& v = args[++i];
            (a == "-o" ? out : a == "--gen" ? options.generatedDir : header) = v;
        } else if (a == "--permissive") {
            options.permissive = true;
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            sources.push_back(a);
        }
    }
    if (out.empty() || sources.empty())
        return usage();
    // Built only after the whole command line is read, so --gen and --permissive work even when
    // they come after the sources.
    uic::SourceCompiler compiler(options);
    int files = 0;
    for (const fs::path& s : sources) {
        std::vector<fs::path> found = uic::sourceFiles(s);
        if (found.empty()) {
            std::fprintf(stderr, "uic: %s: no layout source there\n", s.string().c_str());
            return 1;
        }
        for (const fs::path& f : found) {
            compiler.addFile(f);
            ++files;
        }
    }
    uic::UiFile file;
    uic::NameTable names;
    bool ok = compiler.compile(file, names);
    // Printed before the result is tested, so warnings show up for a successful compile too.
    for (const std::string& w : compiler.diagnostics().warnings)
        std::fprintf(stderr, "uic: warning: %s\n", w.c_str());
    for (const std::string& e : compiler.diagnostics().errors)
        std::fprintf(stderr, "uic: error: %s\n", e.c_str());
    if (!ok)
        return 1;
    // Reached only after a compile without errors, so a failed one leaves an existing output file
    // as it was.
    if (!writeBytes(out, uic::writeUiFile(file))) {
        std::fprintf(stderr, "uic: cannot write %s\n", out.string().c_str());
        return 1;
    }
    // The header comes second: if it cannot be written, the exit code is 1 although the resource
    // file is already in place.
    if (!header.empty()) {
        std::string h = uic::namesHeader(names);
        if (!writeBytes(header, std::vector<uint8_t>(h.begin(), h.end()))) {
            std::fprintf(stderr, "uic: cannot write %s\n", header.string().c_str());
            return 1;
        }
    }
    return 0;
}

int dump(const std::vector<std::string>& args)
{
    fs::path in, out;
    for (size_t i = 0; i < args.size(); ++i) {
        // The first bare argument becomes the input. A second one, an unknown option or an "-o"
        // without a value all reach the last branch.
        if (args[i] == "-o" && i + 1 < args.size())
            out = args[++i];
        else if (in.empty() && !args[i].empty() && args[i][0] != '-')
            in = args[i];
        else
            return usage();
    }
    if (in.empty() || out.empty())
        return usage();
    std::ifstream f(in, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "uic: cannot read %s\n", in.string().c_str());
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Parsing and dumping share one handler, so an exception from either is reported against the
    // input file's name.
    try {
        uic::dumpUiFile(uic::parseUiFile(bytes), out);
    } catch (std::exception& e) {
        std::fprintf(stderr, "uic: %s: %s\n", in.string().c_str(), e.what());
        return 1;
    }
    return 0;
}

int preview(const std::vector<std::string>& args)
{
    uic::CompileOptions options;
    fs::path out;
    std::vector<std::string> trees, areas;
    std::string together;
    std::vector<fs::path> sources;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "-o" || a == "--gen" || a == "--tree" || a == "--area" || a == "--together") && i + 1 < args.size()) {
            const std::string& v = args[++i];
            if (a == "-o")
                out = v;
            else if (a == "--together")
                together = v;
            else if (a == "--gen")
                options.generatedDir = v;
            else
                (a == "--tree" ? trees : areas).push_back(v);
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            sources.push_back(a);
        }
    }
    if (out.empty() || sources.empty())
        return usage();
    uic::SourceCompiler compiler(options);
    for (const fs::path& s : sources)
        for (const fs::path& f : uic::sourceFiles(s))
            compiler.addFile(f);
    uic::UiFile file;
    uic::NameTable names;
    bool ok = compiler.compile(file, names);
    for (const std::string& e : compiler.diagnostics().errors)
        std::fprintf(stderr, "uic: error: %s\n", e.c_str());
    if (!ok)
        return 1;

    std::vector<int> chosen;
    for (const std::string& t : trees) {
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, 10);
        // The text is a number only if strtol consumed all of it: "12" selects tree 12, while
        // "12a" stops at the 'a' and is looked up as a name. A name made only of digits therefore
        // can't be selected by name. The empty test is needed because an empty string also leaves
        // end at the terminator.
        if (!t.empty() && *end == 0) {
            chosen.push_back(static_cast<int>(v));
            continue;
        }
        auto it = names.tables["tree"].find(t);
        if (it == names.tables["tree"].end()) {
            std::fprintf(stderr, "uic: no tree is named '%s'\n", t.c_str());
            return 1;
        }
        chosen.push_back(it->second);
    }
    for (const std::string& a : areas) {
        std::error_code ec;
        // Both sides are normalised before comparing, so "ui/../ui/menu.yaml" matches
        // "ui/menu.yaml".
        fs::path want = fs::weakly_canonical(a, ec);
        // Remembers the count so that each area is judged alone: with 2 trees already chosen, an
        // area that adds none leaves the count at 2 and is reported.
        size_t before = chosen.size();
        for (size_t i = 0; i < file.trees.size(); ++i)
            if (!file.trees[i].origin.file.empty() && fs::weakly_canonical(file.trees[i].origin.file, ec) == want)
                chosen.push_back(static_cast<int>(i));
        if (chosen.size() == before) {
            std::fprintf(stderr, "uic: %s holds no tree\n", a.c_str());
            return 1;
        }
    }
    // With no selection, every tree that has a source file is drawn; entries with an empty origin
    // file are skipped, as they are for --area.
    if (trees.empty() && areas.empty())
        for (size_t i = 0; i < file.trees.size(); ++i)
            if (!file.trees[i].origin.file.empty())
                chosen.push_back(static_cast<int>(i));

    uic::Previewer previewer;
    std::string error;
    // The previewer gets the same serialised bytes that the compile command would write, not the
    // in-memory model.
    if (!previewer.open(uic::writeUiFile(file), error)) {
        std::fprintf(stderr, "uic: %s\n", error.c_str());
        return 1;
    }
    fs::create_directories(out);
    // The list holds the --tree choices in command line order, then the trees of each --area by
    // ascending index, however the two options were mixed.
    if (!together.empty()) {
        fs::path png = out / (together + ".png");
        if (!previewer.render(chosen, png.string(), error)) {
            std::fprintf(stderr, "uic: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", png.string().c_str());
        return 0;
    }
    for (int t : chosen) {
        // A number given to --tree has not been checked against the table yet, so the index is
        // tested here before the name is read; outside the range the name stays empty.
        std::string name = t >= 0 && t < static_cast<int>(file.trees.size()) ? file.trees[t].origin.name : "";
        char stem[32];
        // Pads to at least three digits: 7 gives "tree-007" and 1234 gives "tree-1234". With the
        // name "menu", tree 7 becomes "tree-007-menu.png".
        std::snprintf(stem, sizeof stem, "tree-%03d", t);
        fs::path png = out / (std::string(stem) + (name.empty() ? "" : "-" + name) + ".png");
        // The first failure ends the run; pictures drawn before it remain in the folder.
        if (!previewer.render(t, png.string(), error)) {
            std::fprintf(stderr, "uic: tree %d: %s\n", t, error.c_str());
            return 1;
        }
        // Finished paths go to stdout and messages to stderr, so a script can read the list of
        // pictures by itself.
        std::printf("%s\n", png.string().c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string cmd = argv[1];
    // The argc check above makes argv + 2 a valid start; with a command and nothing else the range
    // is empty, and each command then answers with the usage text.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (cmd == "compile")
        return compile(args);
    if (cmd == "dump")
        return dump(args);
    if (cmd == "preview")
        return preview(args);
    return usage();
}
