#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

struct OutputOptions {
    bool sync = false;        // fsync the new file and its folder around the rename
    bool refuseLinks = false;  // a symbolic link at the destination is refused, not followed
    // Called once a file is completely in place. A rename and this call are
    // made under the lock that abandoning takes, so that a run ending on a
    // signal counts exactly the files it put in place.
    std::function<void()> written;
};

// Where one framed image is written. A regular file is never written in
// place: the bytes go to a new temporary file beside it, which replaces the
// destination by a rename once complete, so a failure or an interruption
// leaves the old file as it was. What is not a regular file (a FIFO,
// /dev/null) is written directly, and "-" is standard output.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an output not committed is removed (its temporary file) or left alone

    // False, with a reason, when the destination must not or cannot be written.
    bool Open(const std::string& destination, const OutputOptions& options, std::string& error);
    std::FILE* Stream() const { return file; }
    // Closes the stream and puts the new file in place of the destination.
    bool Commit(std::string& error);

private:
    void Discard();

    std::string name;         // as the user gave it, for messages
    std::string destination;  // the name replaced: a symbolic link's target in the single-file form
    std::string temporary;    // the new file until it is renamed; empty when writing directly
    std::FILE* file = nullptr;
    bool ownsStream = false;  // false for standard output
    OutputOptions options;
};

// Removes every temporary file not yet renamed and lets no new one be made
// or renamed: for a run that ends on a signal.
void AbandonTemporaryFiles();

// Sets what new files get (0666 less the umask); call once before any thread starts.
void ReadCreationMode();
