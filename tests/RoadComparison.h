#pragma once

// The two roads to a framed file, side by side: the image road (LoadFile,
// ApplyCircularFrame, SaveFile), which the exported function takes, and the
// row road (RowFrame), which bmpframe takes. Shared by the tests and the
// differential fuzz target; header-only and without gtest.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BMPImage.h"
#include "CircularFrame.h"
#include "RegularFile.h"
#include "RowFrame.h"

// How the row road reads the input: by a regular file's size, or as a
// stream whose end shows only on reading (a pipe).
enum class InputKind { Regular, Stream };

inline std::vector<uint8_t> FileContents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline bool FileIsThere(const std::string& path) { return std::ifstream(path).good(); }

// What one road did with a file. `output` is a scratch file of the test's
// own: it is removed first.
struct RoadOutcome {
    ReadError readError = ReadError::None;
    WriteError writeError = WriteError::None;
    BMPImage::LoadNotes notes;
    bool wrote = false;
    std::vector<uint8_t> bytes;
};

inline RoadOutcome ByImage(const std::string& input, const std::string& output) {
    RoadOutcome outcome;
    std::remove(output.c_str());
    BMPImage image;
    if (!image.LoadFile(input.c_str())) {
        outcome.readError = image.LastReadError();
    } else {
        outcome.notes = image.LastLoadNotes();
        ApplyCircularFrame(image);
        if (!image.SaveFile(output.c_str())) outcome.writeError = image.LastWriteError();
    }
    outcome.wrote = FileIsThere(output);
    if (outcome.wrote) outcome.bytes = FileContents(output);
    return outcome;
}

inline RoadOutcome ByRows(const std::string& input, const std::string& output, RowFrameSizes sizes, InputKind kind) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    RoadOutcome outcome;
    std::remove(output.c_str());
    std::unique_ptr<std::FILE, Closer> in(std::fopen(input.c_str(), "rb"));
    if (!in) {
        outcome.readError = ReadError::OpenFailed;
        return outcome;
    }
    RowFrame frame(sizes);
    outcome.readError = frame.Open(in.get(), kind == InputKind::Regular ? RegularFileBytesLeft(in.get()) : -1);
    if (outcome.readError == ReadError::None) {
        std::unique_ptr<std::FILE, Closer> out(std::fopen(output.c_str(), "wb"));
        const RowFrameResult result = out ? frame.Write(out.get()) : RowFrameResult{};
        outcome.readError = result.readError;
        outcome.writeError = out ? result.writeError : WriteError::OpenFailed;
        outcome.notes = frame.Notes();
    }
    outcome.wrote = FileIsThere(output);
    if (outcome.wrote) outcome.bytes = FileContents(output);
    return outcome;
}

inline std::string NotesText(const BMPImage::LoadNotes& notes) {
    return "missing rows " + std::to_string(notes.missingRows) + ", " + std::to_string(notes.infoHeaderSize) +
           "-byte header, colour space " + (notes.colourSpaceLost ? "lost" : "kept") + ", alpha mask " +
           std::to_string(notes.alphaMask) + ", fields " + (notes.fieldsCut ? "cut" : "kept");
}

// How `got` differs from `expected` in what the tool writes: the verdict and
// its reason, and the bytes; empty when it does not.
inline std::string OutputDifference(const RoadOutcome& expected, const RoadOutcome& got) {
    if (got.readError != expected.readError)
        return std::string("read verdicts differ: expected \"") + Message(expected.readError) + "\", got \"" +
               Message(got.readError) + "\"";
    if (got.writeError != expected.writeError)
        return std::string("write verdicts differ: expected \"") + Message(expected.writeError) + "\", got \"" +
               Message(got.writeError) + "\"";
    if (got.wrote != expected.wrote) return got.wrote ? "a file was written where none should be" : "nothing was written";
    if (got.bytes.size() != expected.bytes.size())
        return "sizes differ: expected " + std::to_string(expected.bytes.size()) + " bytes, got " +
               std::to_string(got.bytes.size());
    for (size_t i = 0; i < got.bytes.size(); ++i)
        if (got.bytes[i] != expected.bytes[i])
            return "bytes differ first at offset " + std::to_string(i) + ": expected " +
                   std::to_string(expected.bytes[i]) + ", got " + std::to_string(got.bytes[i]);
    return std::string();
}

// How the row road's outcome differs from the image road's on a file the
// image road reads: empty when the row road reads it too, with the same
// notes, and writes the same bytes. A file the image road refuses the row
// road may read as a variant, or refuse in its own words, so there is
// nothing to compare; nor where the image road alone runs out of memory.
inline std::string Difference(const RoadOutcome& image, const RoadOutcome& rows) {
    if (image.readError != ReadError::None) return std::string();
    const std::string output = OutputDifference(image, rows);
    if (!output.empty()) return "image road against row road: " + output;
    if (NotesText(rows.notes) != NotesText(image.notes))
        return "notes differ: " + NotesText(image.notes) + " against " + NotesText(rows.notes);
    return std::string();
}

// Difference for `input`, with scratch files in `folder`.
inline std::string RoadDifference(const std::string& input, const std::string& folder, RowFrameSizes sizes,
                                  InputKind kind) {
    const RoadOutcome image = ByImage(input, folder + "/by-image.bmp");
    const RoadOutcome rows = ByRows(input, folder + "/by-rows.bmp", sizes, kind);
    std::remove((folder + "/by-image.bmp").c_str());
    std::remove((folder + "/by-rows.bmp").c_str());
    return Difference(image, rows);
}
