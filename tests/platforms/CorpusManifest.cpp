/*
 * Turns manifest rows into corpus paths and output names for the framing programs, throwing rather
 * than letting missing manifest data pass as an empty list.
 */
#include "CorpusManifest.h"

#include <fstream>
#include <stdexcept>

std::vector<std::string> SupportedCorpusFiles(const std::string& corpusDir) {
    std::vector<std::string> files;
    for (const ManifestRow& row : LoadableManifestRowsIn(corpusDir)) {
        // Problem rows come through LoadableManifestRowsIn with the loadable ones, so the first
        // problem aborts the whole listing.
        if (!row.problem.empty()) throw std::runtime_error(row.problem);
        files.push_back(row.suite + "/" + row.file);
    }
    return files;
}

bool CorpusFileReadable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The peek also rejects a file that opens fine but is empty.
    return in.good() && in.peek() != std::ifstream::traits_type::eof();
}

std::string FramedName(const std::string& corpusFile) {
    std::string name = corpusFile;
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

std::wstring WidenAscii(const std::string& path) {
    std::wstring wide;
    for (const char c : path) {
        if (static_cast<unsigned char>(c) > 0x7F) throw std::runtime_error("not an ASCII path: " + path);
        wide.push_back(wchar_t(c));
    }
    return wide;
}
