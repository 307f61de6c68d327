#include "FrameOne.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "Printable.h"
#include "RegularFile.h"
#include "RowFrame.h"

namespace {
struct FileCloser {
    void operator()(std::FILE* file) const { (void)std::fclose(file); }  // only read
};
using InputHandle = std::unique_ptr<std::FILE, FileCloser>;

// The library's reason, with the system's own words where a system call
// failed (generic_category, unlike strerror, is safe on worker threads).
std::string Reason(const char* message, int systemError) {
    std::string reason = message;
    if (systemError != 0) reason += " (" + std::generic_category().message(systemError) + ")";
    return reason;
}

// Standard input, or the file opened; null with errno set when it cannot be opened.
InputHandle OpenInput(const std::string& input, std::FILE*& stream) {
    if (input != "-") {
        InputHandle file(std::fopen(input.c_str(), "rb"));
        stream = file.get();
        return file;
    }
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);  // else bytes 0x0D 0x0A and 0x1A are changed or end the file
#endif
    stream = stdin;
    return nullptr;
}

// What the file lacked, or holds that a BMP file written here cannot keep;
// each says so without changing a byte that is written. One line for the
// file, or empty.
std::string Warning(const RowFrame& frame, const std::string& name) {
    const BMPImage::LoadNotes& notes = frame.Notes();
    std::string reasons;
    const auto add = [&reasons](const std::string& reason) { reasons += (reasons.empty() ? "" : "; ") + reason; };
    // At 16 bits a cut file's missing pixels repeat the last one it held.
    if (notes.missingRows > 0)
        add("the file ends early: " + std::to_string(notes.missingRows) + " of " + std::to_string(frame.Height()) +
            " rows are missing and were filled " +
            (frame.Depth() == 16 ? "with its last pixel (black if it has none)" : "white"));
    if (notes.alphaMask != 0) add("its 16-bit alpha is not kept: 16-bit files are written as 5-6-5 colour");
    if (notes.fieldsCut) add("its 16-bit colour fields are wider than 5-6-5 and are cut to 5-6-5");
    if (notes.colourSpaceLost)
        add("the colour space its " + std::to_string(notes.infoHeaderSize) +
            "-byte header names is not kept: a 40-byte header, read as sRGB, is written");
    if (frame.MalformedAt() >= 0)
        add("its RLE data is malformed at byte " + std::to_string(frame.MalformedAt()) +
            " (a delta leaves the image), where the image ends");
    if (frame.UnsetPixels() > 0)
        add(std::to_string(frame.UnsetPixels()) + " pixels the RLE data does not set were filled white");
    return reasons.empty() ? reasons : name + ": " + reasons;
}
}  // namespace

FrameResult FrameOne(const std::string& input, const std::string& output, const OutputOptions& options,
                     bool strict) {
    const std::string inputName = input == "-" ? "standard input" : Quoted(input);
    std::FILE* stream = nullptr;
    InputHandle owned = OpenInput(input, stream);
    if (stream == nullptr)
        return {FrameOutcome::ReadFailed, inputName + ": " + Reason(Message(ReadError::OpenFailed), errno), {}};
    // A regular file's size tells which rows it holds; a pipe's end shows only on reading.
    RowFrame frame;
    const ReadError refused = frame.Open(stream, RegularFileBytesLeft(stream));
    if (refused == ReadError::ShortInfoHeader)
        return {FrameOutcome::ReadFailed,
                inputName + ": info header of " + std::to_string(frame.Notes().infoHeaderSize) +
                    " bytes, which is not read",
                {}};
    if (refused != ReadError::None)
        return {FrameOutcome::ReadFailed, inputName + ": " + Reason(Message(refused), frame.SystemError()), {}};
    const std::string variant = frame.VariantName();
    std::vector<std::string> warnings;
    std::string warning = Warning(frame, inputName);
    if (strict && !warning.empty()) return {FrameOutcome::ReadFailed, warning + " (--strict)", {}, variant};
    if (!warning.empty()) warnings.push_back(warning);

#if defined(_WIN32)
    if (output == "-") _setmode(_fileno(stdout), _O_BINARY);
#endif
    OutputFile file;
    std::string error;
    if (!file.Open(output, options, error)) return {FrameOutcome::WriteFailed, error, warnings, variant};
    const std::string outputName = output == "-" ? "standard output" : Quoted(output);
    const RowFrameResult result = frame.Write(file.Stream());
    if (result.readError != ReadError::None) {
        // Without an error of the system's, the file held less than its size said.
        const bool shrank = result.readError == ReadError::ReadFailed && result.systemError == 0;
        const char* changed = shrank ? " (it changed while it was read)" : "";
        return {FrameOutcome::ReadFailed,
                inputName + ": " + Reason(Message(result.readError), result.systemError) + changed, warnings, variant};
    }
    if (result.writeError != WriteError::None)
        return {FrameOutcome::WriteFailed,
                "cannot write " + outputName + ": " + Reason(Message(result.writeError), result.systemError), warnings,
                variant};
    // With a stream's missing rows and what an RLE file does not set, known only now.
    warning = Warning(frame, inputName);
    if (strict && !warning.empty()) return {FrameOutcome::ReadFailed, warning + " (--strict)", {}, variant};
    warnings.assign(warning.empty() ? 0 : 1, warning);
    // Closed before the rename: Windows does not replace a file that is open.
    owned.reset();
    if (!file.Commit(error)) return {FrameOutcome::WriteFailed, error, warnings, variant};
    return {FrameOutcome::Framed, std::string(), warnings, variant};
}
