/*
 * Writes the run report as JSON Lines. JsonString turns arbitrary bytes into a JSON string,
 * JsonLine builds a row's whole line, and Report writes lines through WriteLocked under its mutex.
 * Each job's entry in states goes from 0 to OutputPlaced (Placed) or LineWritten (Add); Add skips
 * a job already at LineWritten, and CloseInterrupted writes only for jobs not at it. Expect must
 * size states before any Placed or Add, which index it unchecked. Once closed is set, Add writes
 * nothing; once failed is set, no write is tried.
 */
#include "Report.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "Printable.h"

namespace {
// A job's state is 0 until one of these.
constexpr uint8_t OutputPlaced = 1;
constexpr uint8_t LineWritten = 2;

#if defined(_WIN32)
// _sopen_s returns its error rather than setting errno, so errno is set here for the callers'
// SystemReason(errno).
int OpenEmptied(const std::string& path) {
    int descriptor = -1;
    const int error = _sopen_s(&descriptor, path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYNO,
                               _S_IREAD | _S_IWRITE);
    if (error != 0) errno = error;
    return error == 0 ? descriptor : -1;
}
int64_t WriteSome(int descriptor, const char* bytes, size_t size) {
    // _write takes an unsigned count, so a size over INT_MAX is capped and WriteLocked's loop
    // writes the rest.
    return _write(descriptor, bytes, unsigned(std::min<size_t>(size, INT_MAX)));
}
int CloseFile(int descriptor) { return _close(descriptor); }
#else
int OpenEmptied(const std::string& path) {
    // The umask decides the final mode; O_NOCTTY keeps a terminal device named as the report from
    // becoming the controlling terminal.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
}
int64_t WriteSome(int descriptor, const char* bytes, size_t size) { return write(descriptor, bytes, size); }
int CloseFile(int descriptor) { return close(descriptor); }
#endif

// The length of the UTF-8 sequence that starts at `at`, or 0 where none
// does: a stray continuation byte, an overlong form, a surrogate, a code
// point past U+10FFFF, or a sequence cut short.
size_t Utf8Length(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) return 1;
    size_t length = 0;
    // Bounds the second byte: after E0 it must be at least A0 (E0 80 80 would be overlong), after
    // ED at most 9F (ED A0 80 would be a surrogate), after F0 at least 90, after F4 at most 8F
    // (past U+10FFFF otherwise).
    unsigned char low = 0x80;  // the second byte's range, narrowed where the first allows overlongs or surrogates
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) length = 2;
    if (first >= 0xE0 && first <= 0xEF) length = 3;
    if (first >= 0xF0 && first <= 0xF4) length = 4;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
    if (length == 0 || at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

void AppendHexEscape(std::string& json, const char* prefix, unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    json += prefix;
    json.push_back(digits[byte >> 4]);
    json.push_back(digits[byte & 15]);
}

const char* StatusName(RowStatus status) {
    switch (status) {
    case RowStatus::Framed: return "framed";
    case RowStatus::Skipped: return "skipped";
    case RowStatus::Refused: return "refused";
    case RowStatus::Failed: return "failed";
    case RowStatus::NotReached: return "not-reached";
    }
    return "unknown";
}

std::string Bytes(int64_t bytes) { return bytes < 0 ? "null" : std::to_string(bytes); }

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds < 0 ? 0.0 : seconds);  // the C locale: a point, never a comma
    return text;
}

std::string SystemReason(int error) { return std::generic_category().message(error); }
}  // namespace

std::string JsonString(const std::string& bytes) {
    std::string json = "\"";
    for (size_t at = 0; at < bytes.size();) {
        const unsigned char byte = static_cast<unsigned char>(bytes[at]);
        const size_t length = Utf8Length(bytes, at);
        if (length == 0) {
            AppendHexEscape(json, "\\udc", byte);
            ++at;
            continue;
        }
        if (length > 1) {
            json.append(bytes, at, length);
            at += length;
            continue;
        }
        switch (byte) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\b': json += "\\b"; break;
        case '\f': json += "\\f"; break;
        case '\n': json += "\\n"; break;
        case '\r': json += "\\r"; break;
        case '\t': json += "\\t"; break;
        default:
            if (byte < 0x20) AppendHexEscape(json, "\\u00", byte);
            else json.push_back(char(byte));
        }
        ++at;
    }
    return json + "\"";
}

std::string JsonLine(const ReportRow& row) {
    std::string warnings;
    for (const std::string& warning : row.warnings) warnings += (warnings.empty() ? "" : ",") + JsonString(warning);
    return "{\"input\":" + JsonString(row.input) + ",\"output\":" + JsonString(row.output) + ",\"status\":\"" +
           StatusName(row.status) + "\",\"reason\":" + JsonString(row.reason) + ",\"warnings\":[" + warnings +
           "],\"inputBytes\":" + Bytes(row.inputBytes) + ",\"outputBytes\":" + Bytes(row.outputBytes) +
           ",\"seconds\":" + Seconds(row.seconds) + "}\n";
}

std::string WithoutInputName(const std::string& message, const std::string& input) {
    // The prefix is spelt as messages spell the name, through Quoted, with "-" shown as standard
    // input; a message not starting with it comes back whole.
    const std::string prefix = (input == "-" ? std::string("standard input") : Quoted(input)) + ": ";
    return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

std::vector<std::string> WarningReasons(const std::string& warning, const std::string& input) {
    const std::string reasons = WithoutInputName(warning, input);
    std::vector<std::string> split;
    size_t from = 0;
    // Splits at each "; ": "x.bmp: A; B" with input x.bmp gives "A" and "B", and a message with no
    // "; " gives one reason.
    for (size_t at = reasons.find("; "); at != std::string::npos; at = reasons.find("; ", from)) {
        split.push_back(reasons.substr(from, at - from));
        from = at + 2;
    }
    split.push_back(reasons.substr(from));
    return split;
}

Report::~Report() {
    if (descriptor >= 0) (void)CloseFile(descriptor);  // a run that ends normally closes it on purpose
}

bool Report::Open(const std::string& reportPath, std::string& error) {
    path = reportPath;
    descriptor = OpenEmptied(path);
    if (descriptor < 0) {
        error = "cannot write the report " + Quoted(path) + ": " + SystemReason(errno);
        return false;
    }
    // The identity is taken right after opening so that Close can tell whether the path was
    // replaced or removed meanwhile.
    identity = IdentityOf(path);
    return true;
}

void Report::Expect(size_t jobs) { states = std::vector<std::atomic<uint8_t>>(jobs); }

void Report::Placed(size_t job) { states[job] = OutputPlaced; }

std::string Report::Add(size_t job, const ReportRow& row) {
    // The line is built before the lock is taken, so workers format in parallel and hold the lock
    // only while writing.
    const std::string line = JsonLine(row);
    std::lock_guard<std::mutex> lock(mutex);
    // An empty return means no new failure, also when nothing was written.
    if (closed || states[job] == LineWritten) return std::string();
    states[job] = LineWritten;
    return WriteLocked(line);
}

std::string Report::CloseInterrupted(const std::function<ReportRow(size_t job, bool placed)>& rowFor) {
    std::lock_guard<std::mutex> lock(mutex);
    closed = true;
    std::string failure;
    // A failed write ends the loop, since WriteLocked would write nothing more; a job at
    // OutputPlaced is passed as placed, one at 0 as not.
    for (size_t job = 0; job < states.size() && !failed; ++job) {
        const uint8_t state = states[job];
        if (state != LineWritten) failure = WriteLocked(JsonLine(rowFor(job, state == OutputPlaced)));
    }
    return failure;
}

std::string Report::Close() {
    std::lock_guard<std::mutex> lock(mutex);
    closed = true;
    const int file = descriptor;
    // The descriptor is cleared before closing, so neither the destructor nor WriteLocked uses it
    // again.
    descriptor = -1;
    if (file >= 0 && CloseFile(file) != 0 && !failed) {
        failed = true;
        return "cannot write the report " + Quoted(path) + ": " + SystemReason(errno);
    }
    // Where the identity could not be known at Open, this check is skipped.
    if (!failed && identity.known && !(IdentityOf(path) == identity)) {
        failed = true;
        return "the report " + Quoted(path) + " was replaced or removed while it was written";
    }
    return std::string();
}

bool Report::Failed() const {
    std::lock_guard<std::mutex> lock(mutex);
    return failed;
}

// The whole line in one call; a regular file takes less only when it is full
// or at its size limit, and the rest is tried once more to learn why.
std::string Report::WriteLocked(const std::string& line) {
    if (failed || descriptor < 0) return std::string();
    size_t done = 0;
    while (done < line.size()) {
        // Cleared so that a write returning 0 without setting errno is reported as EIO, not as a
        // stale error.
        errno = 0;
        const int64_t written = WriteSome(descriptor, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failed = true;
            return "cannot write the report " + Quoted(path) + ": " + SystemReason(errno != 0 ? errno : EIO);
        }
        done += size_t(written);
    }
    return std::string();
}
