// uic: the UI compiler. Turns the readable layout source (YAML files, split
// by area of the game) into the UI resource file the game reads, and any UI
// resource file back into source.
//
//   uic compile [--gen DIR] [--header FILE] [--permissive] -o OUT.uie SOURCE...
//   uic dump IN.uie -o DIR
//
// SOURCE is a YAML file or a folder searched for *.yaml. "@gen/" paths in the
// source point into DIR of --gen (generated fonts and pictures).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "UiBinary.h"
#include "UiDump.h"
#include "UiSource.h"

namespace fs = std::filesystem;

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: uic compile [--gen DIR] [--header FILE] [--permissive] -o OUT.uie SOURCE...\n"
                 "       uic dump IN.uie -o DIR\n");
    return 2;
}

bool writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int compile(const std::vector<std::string>& args)
{
    uic::CompileOptions options;
    fs::path out, header;
    std::vector<fs::path> sources;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
    for (const std::string& w : compiler.diagnostics().warnings)
        std::fprintf(stderr, "uic: warning: %s\n", w.c_str());
    for (const std::string& e : compiler.diagnostics().errors)
        std::fprintf(stderr, "uic: error: %s\n", e.c_str());
    if (!ok)
        return 1;
    if (!writeBytes(out, uic::writeUiFile(file))) {
        std::fprintf(stderr, "uic: cannot write %s\n", out.string().c_str());
        return 1;
    }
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
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    try {
        uic::dumpUiFile(uic::parseUiFile(bytes), out);
    } catch (std::exception& e) {
        std::fprintf(stderr, "uic: %s: %s\n", in.string().c_str(), e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string cmd = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (cmd == "compile")
        return compile(args);
    if (cmd == "dump")
        return dump(args);
    return usage();
}
