#pragma once
// Builds data packs in the layout QMPack reads (see engine/QMPack.h): from a
// folder on disk for the pack tool, or from an in-memory tree for tests.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One entry to be written. Children are written in vector order; a reader
// finds the last-written of two names that differ only in case.
struct QMPackNode {
    std::string name;
    bool directory = false;
    std::vector<uint8_t> data;
    std::vector<QMPackNode> children;

    static QMPackNode file(std::string name, std::vector<uint8_t> data);
    static QMPackNode file(std::string name, const std::string& text);
    static QMPackNode folder(std::string name, std::vector<QMPackNode> children = {});
};

class QMPackWriter {
public:
    // The uncompressed image for a tree whose root is a directory. false,
    // with the reason in error, when a name is longer than 65535 bytes, the
    // tree is deeper than a reader accepts, or the image would pass the
    // format's size limit.
    static bool buildImage(const QMPackNode& root, std::vector<uint8_t>* image, std::string* error);

    // The image as one gzip member. The header carries no time stamp, so
    // the same image always gives the same bytes.
    static std::vector<uint8_t> gzip(const std::vector<uint8_t>& image, int level = 9);

    // Reads a folder into a tree, entries sorted by name so the pack does not
    // depend on the order the file system lists them. Refuses, with the
    // offending path in error: two names in one folder that differ only in
    // letter case (a reader could reach only one of them), names holding a
    // backslash (the reader's separator), entries that are neither files nor
    // folders, unreadable files, and trees deeper than a reader accepts.
    static bool scanDirectory(const std::filesystem::path& dir, QMPackNode* root, std::string* error);

    // Writes bytes through a temporary file beside path and renames it into
    // place, so a failed write never leaves a partial pack.
    static bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* error);
};
