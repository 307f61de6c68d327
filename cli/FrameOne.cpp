#include "FrameOne.h"

#include <cstdio>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "BMPImage.h"
#include "CircularFrame.h"
#include "Printable.h"

namespace {
// The library's reason, with the system's own words where a system call
// failed (generic_category, unlike strerror, is safe on worker threads).
std::string Reason(const char* message, int systemError) {
    std::string reason = message;
    if (systemError != 0) reason += " (" + std::generic_category().message(systemError) + ")";
    return reason;
}

bool Load(BMPImage& image, const std::string& input) {
    if (input != "-") return image.LoadFile(input.c_str());
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);  // else bytes 0x0D 0x0A and 0x1A are changed or end the file
#endif
    return image.LoadStream(stdin);
}

// What the file lacked, or holds that a BMP file written here cannot keep;
// each says so without changing a byte that is written.
// One line for the file, or empty.
std::string Warning(const BMPImage& image, const std::string& name) {
    const BMPImage::LoadNotes& notes = image.LastLoadNotes();
    std::string reasons;
    const auto add = [&reasons](const std::string& reason) { reasons += (reasons.empty() ? "" : "; ") + reason; };
    // At 16 bits a cut file's missing pixels repeat the last one it held.
    if (notes.missingRows > 0)
        add("the file ends early: " + std::to_string(notes.missingRows) + " of " + std::to_string(image.Height()) +
            " rows are missing and were filled " +
            (image.bitDepth == 16 ? "with its last pixel (black if it has none)" : "white"));
    if (notes.alphaMask != 0) add("its 16-bit alpha is not kept: 16-bit files are written as 5-6-5 colour");
    if (notes.colourSpaceLost)
        add("the colour space its " + std::to_string(notes.infoHeaderSize) +
            "-byte header names is not kept: a 40-byte header, read as sRGB, is written");
    return reasons.empty() ? reasons : name + ": " + reasons;
}
}  // namespace

FrameResult FrameOne(BMPImage& image, const std::string& input, const std::string& output,
                     const OutputOptions& options, bool strict) {
    const std::string inputName = input == "-" ? "standard input" : Quoted(input);
    if (!Load(image, input))
        return {FrameOutcome::ReadFailed,
                inputName + ": " + Reason(Message(image.LastReadError()), image.LastSystemError()), {}};
    const std::string warning = Warning(image, inputName);
    if (strict && !warning.empty()) return {FrameOutcome::ReadFailed, warning + " (--strict)", {}};
    std::vector<std::string> warnings;
    if (!warning.empty()) warnings.push_back(warning);
    ApplyCircularFrame(image);
#if defined(_WIN32)
    if (output == "-") _setmode(_fileno(stdout), _O_BINARY);
#endif
    OutputFile file;
    std::string error;
    if (!file.Open(output, options, error)) return {FrameOutcome::WriteFailed, error, warnings};
    const std::string outputName = output == "-" ? "standard output" : Quoted(output);
    if (!image.SaveStream(file.Stream()))
        return {FrameOutcome::WriteFailed,
                "cannot write " + outputName + ": " + Reason(Message(image.LastWriteError()), image.LastSystemError()),
                warnings};
    if (!file.Commit(error)) return {FrameOutcome::WriteFailed, error, warnings};
    return {FrameOutcome::Framed, std::string(), warnings};
}
