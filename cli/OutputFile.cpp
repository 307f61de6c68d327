#include "OutputFile.h"

#include "Printable.h"

#include <cerrno>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Leftovers of a process that was killed carry this in their name, so that
// they can be recognised and removed.
constexpr const char* TemporaryMarker = ".bmpframe-";

std::string SystemReason(int error) { return std::generic_category().message(error); }

bool IsTerminal(std::FILE* stream) {
#if defined(_WIN32)
    // _isatty holds for every character device, NUL included; a console is
    // what has a console mode.
    DWORD mode = 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

// The temporary files not yet renamed, so that a run ending on a signal can
// remove them; once abandoned, none is made or renamed any more.
class TemporaryFiles {
public:
    // Runs `create` for `path` and records the file, both while no signal
    // can abandon the files in between; false when abandoned before.
    bool CreateUnlessAbandoned(const std::string& path, const std::function<bool()>& create) {
        std::lock_guard<std::mutex> lock(mutex);
        if (abandoned) return false;
        if (create()) paths.insert(path);
        return true;
    }
    void Forget(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        paths.erase(path);
    }
    // Runs `rename` while no signal can abandon the file half way; false
    // when abandoned before.
    bool RenameUnlessAbandoned(const std::string& path, const std::function<void()>& rename) {
        std::lock_guard<std::mutex> lock(mutex);
        if (abandoned) return false;
        rename();
        paths.erase(path);
        return true;
    }
    void Abandon() {
        std::lock_guard<std::mutex> lock(mutex);
        abandoned = true;
        for (const std::string& path : paths) (void)std::remove(path.c_str());
        paths.clear();
    }

private:
    std::mutex mutex;
    std::set<std::string> paths;
    bool abandoned = false;
};

TemporaryFiles& Temporaries() {
    static TemporaryFiles files;
    return files;
}

// A backslash is a character of a name except on Windows.
#if defined(_WIN32)
constexpr const char* Separators = "/\\";
#else
constexpr const char* Separators = "/";
#endif

std::string Folder(const std::string& path) {
    const size_t slash = path.find_last_of(Separators);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of(Separators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomSuffix() {
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    const char* letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix.push_back(letters[random() % 36]);
    return suffix;
}

// What is at a destination path; a symbolic link is looked through.
struct Destination {
    bool exists = false;
    bool regular = false;
    bool link = false;
};

#if defined(_WIN32)
// A device (NUL, CON, COM1) is no file on disk, whatever _stat says of it.
Destination Inspect(const std::string& path) {
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    const DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION information{};
    const bool folder = type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) != 0 &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(handle);
    return {true, type == FILE_TYPE_DISK && !folder, false};
}

std::FILE* OpenDirectly(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

// A new file of this process only: created exclusively, never an existing one.
std::FILE* CreateExclusive(const std::string& path, int& error) {
    int descriptor = -1;
    error = _sopen_s(&descriptor, path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYNO,
                     _S_IREAD | _S_IWRITE);
    if (error != 0) return nullptr;
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        error = errno;
        _close(descriptor);
    }
    return file;
}

bool KeepAttributes(std::FILE*, const std::string&, int&) { return true; }

bool ReplaceByRename(const std::string& from, const std::string& to, int& error) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    switch (GetLastError()) {
    case ERROR_ACCESS_DENIED: error = EACCES; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: error = EBUSY; break;  // open in another program
    case ERROR_DISK_FULL: error = ENOSPC; break;
    default: error = EIO; break;
    }
    return false;
}

bool SyncFile(std::FILE* file) { return _commit(_fileno(file)) == 0; }
bool SyncFolder(const std::string&) { return true; }  // MOVEFILE_WRITE_THROUGH covers the folder
bool MayWrite(const std::string& path) { return _access(path.c_str(), 2) == 0; }
std::string LinkTarget(const std::string& path) { return path; }
#else
int creationMode = 0644;

Destination Inspect(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return {};
    if (S_ISLNK(status.st_mode)) {
        const bool targetExists = stat(path.c_str(), &status) == 0;
        return {targetExists, targetExists && S_ISREG(status.st_mode), true};
    }
    return {true, S_ISREG(status.st_mode) != 0, false};
}

// O_NOCTTY: a terminal named as the output must not become this process's
// controlling terminal before it is refused.
std::FILE* OpenDirectly(const std::string& path) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) close(descriptor);
    return file;
}

std::FILE* CreateExclusive(const std::string& path, int& error) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        error = errno;
        close(descriptor);
    }
    return file;
}

// A replaced file keeps its permission bits, its group where the user may
// give it (as sed -i does) and, for root, its owner; a new one gets what
// fopen would have given it.
bool KeepAttributes(std::FILE* file, const std::string& destination, int& error) {
    struct stat old;
    const int descriptor = fileno(file);
    if (stat(destination.c_str(), &old) != 0) {
        if (fchmod(descriptor, mode_t(creationMode)) == 0) return true;
        error = errno;
        return false;
    }
    if (geteuid() == 0 && fchown(descriptor, old.st_uid, old.st_gid) != 0) {
        error = errno;
        return false;
    }
    if (geteuid() != 0) {
        // A group the user is not a member of fails: the file keeps the user's own group.
        [[maybe_unused]] const int groupChange = fchown(descriptor, uid_t(-1), old.st_gid);
    }
    if (fchmod(descriptor, old.st_mode & 07777) == 0) return true;
    error = errno;
    return false;
}

bool ReplaceByRename(const std::string& from, const std::string& to, int& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    return false;
}

bool SyncFile(std::FILE* file) { return fsync(fileno(file)) == 0; }

bool SyncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool synced = fsync(descriptor) == 0;
    close(descriptor);
    return synced;
}

bool MayWrite(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

// The file a chain of symbolic links ends at, or the path itself.
std::string LinkTarget(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        char target[4096];
        const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0) return current;
        const std::string next(target, size_t(length));
        current = next[0] == '/' ? next : Folder(current) + "/" + next;
    }
    return current;
}
#endif
}  // namespace

void ReadCreationMode() {
#if !defined(_WIN32)
    const mode_t mask = umask(0);
    umask(mask);
    creationMode = int(0666 & ~mask);
#endif
}

void AbandonTemporaryFiles() { Temporaries().Abandon(); }

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
    if (ownsStream && file != nullptr) (void)std::fclose(file);  // what was written is thrown away
    file = nullptr;
    if (!temporary.empty()) {
        (void)std::remove(temporary.c_str());
        Temporaries().Forget(temporary);
        temporary.clear();
    }
}

bool OutputFile::Open(const std::string& path, const OutputOptions& outputOptions, std::string& error) {
    options = outputOptions;
    name = path == "-" ? "standard output" : Quoted(path);
    if (path == "-") {
        if (IsTerminal(stdout)) {
            error = "will not write a BMP file to a terminal; redirect standard output";
            return false;
        }
        file = stdout;
        return true;
    }
    const Destination found = Inspect(path);
    if (found.link && options.refuseLinks) {
        error = "cannot write " + name + ": it is a symbolic link";
        return false;
    }
    destination = found.link ? LinkTarget(path) : path;
    if (found.exists && !found.regular) {
        // A FIFO or a device: nothing to keep, and no rename could reach it.
        file = OpenDirectly(destination);
        ownsStream = file != nullptr;
        if (file != nullptr && IsTerminal(file)) {
            Discard();
            error = "will not write a BMP file to the terminal " + name;
            return false;
        }
        if (file == nullptr) error = "cannot write " + name + ": " + SystemReason(errno);
        return file != nullptr;
    }
    if (found.exists && !MayWrite(destination)) {
        error = "cannot write " + name + ": " + SystemReason(EACCES);
        return false;
    }
    const std::string prefix = Folder(destination) + "/." + FileName(destination) + TemporaryMarker;
    int systemError = 0;
    for (int attempt = 0; attempt < 100 && file == nullptr; ++attempt) {
        const std::string candidate = prefix + RandomSuffix();
        const bool open = Temporaries().CreateUnlessAbandoned(candidate, [&] {
            file = CreateExclusive(candidate, systemError);
            return file != nullptr;
        });
        if (!open) {
            error = "cannot write " + name + ": interrupted";
            return false;
        }
        if (file != nullptr) temporary = candidate;
        if (file == nullptr && systemError != EEXIST) break;
    }
    if (file == nullptr) {
        error = "cannot write " + name + ": cannot create a file in " + Quoted(Folder(destination)) + " (" +
                SystemReason(systemError) + ")";
        return false;
    }
    ownsStream = true;
    if (!KeepAttributes(file, destination, systemError)) {
        Discard();
        error = "cannot write " + name + ": cannot give the new file the old one's owner or permissions (" +
                SystemReason(systemError) + ")";
        return false;
    }
    return true;
}

bool OutputFile::Commit(std::string& error) {
    if (file == nullptr) {
        error = "no output open";
        return false;
    }
    if (!ownsStream) {  // standard output
        file = nullptr;
        if (options.written) options.written();
        return true;
    }
    errno = 0;
    const bool synced = temporary.empty() || !options.sync || (std::fflush(file) == 0 && SyncFile(file));
    int failure = synced ? 0 : (errno != 0 ? errno : EIO);
    errno = 0;
    if (std::fclose(file) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
    file = nullptr;
    if (failure != 0) {
        error = "cannot write " + name + ": " + SystemReason(failure);
        Discard();
        return false;
    }
    if (temporary.empty()) {
        if (options.written) options.written();
        return true;
    }
    const std::string from = temporary;
    bool renamed = false;
    bool folderSynced = true;
    int renameError = 0;
    const bool done = Temporaries().RenameUnlessAbandoned(from, [&] {
        renamed = ReplaceByRename(from, destination, renameError);
        folderSynced = !renamed || !options.sync || SyncFolder(Folder(destination));
        if (!renamed) (void)std::remove(from.c_str());
        if (renamed && folderSynced && options.written) options.written();
    });
    if (!done) {
        error = "cannot write " + name + ": interrupted";
        Discard();
        return false;
    }
    temporary.clear();
    if (!renamed) {
        error = "cannot write " + name + ": cannot replace it (" + SystemReason(renameError) + ")";
        return false;
    }
    if (!folderSynced) {
        error = "cannot write " + name + ": its folder could not be flushed to the disk";
        return false;
    }
    return true;
}
