#include "FrameOne.h"

#include <cstdio>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "BMPImage.h"
#include "CircularFrame.h"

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
}  // namespace

FrameResult FrameOne(BMPImage& image, const std::string& input, const std::string& output,
                     const OutputOptions& options) {
    const std::string inputName = input == "-" ? "standard input" : input;
    if (!Load(image, input))
        return {FrameOutcome::ReadFailed,
                inputName + ": " + Reason(Message(image.LastReadError()), image.LastSystemError())};
    ApplyCircularFrame(image);
#if defined(_WIN32)
    if (output == "-") _setmode(_fileno(stdout), _O_BINARY);
#endif
    OutputFile file;
    std::string error;
    if (!file.Open(output, options, error)) return {FrameOutcome::WriteFailed, error};
    const std::string outputName = output == "-" ? "standard output" : output;
    if (!image.SaveStream(file.Stream()))
        return {FrameOutcome::WriteFailed,
                "cannot write " + outputName + ": " + Reason(Message(image.LastWriteError()), image.LastSystemError())};
    if (!file.Commit(error)) return {FrameOutcome::WriteFailed, error};
    return {};
}
