/*
 * Draws a progress bar on stderr and sends every message through one mutex. Print clears the bar,
 * writes its line and redraws the bar, so a message never lands inside it. Each public method
 * takes the lock before calling Draw or Clear, which rely on it being held. With shown false, Draw
 * and Clear do nothing and only the messages appear.
 */
#include "Progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "Printable.h"

namespace {
constexpr int32_t MaxBarWidth = 40;

// The width of the terminal stderr shows on; 80 when it cannot be told.
int32_t TerminalColumns() {
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO information;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &information))
        return information.srWindow.Right - information.srWindow.Left + 1;
#else
    winsize size{};
    if (ioctl(fileno(stderr), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    return 80;
}
}  // namespace

Progress::Progress(int32_t fileCount, bool show) : total(fileCount), shown(show) {
    std::lock_guard<std::mutex> lock(mutex);
    if (shown) columns = TerminalColumns();
    Draw();
}

void Progress::FileDone() {
    std::lock_guard<std::mutex> lock(mutex);
    ++done;
    Draw();
}

void Progress::Error(const std::string& message) { Print("bmpframe: " + message); }

void Progress::Warning(const std::string& message) { Print("bmpframe: warning: " + message); }

void Progress::Print(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    Clear();
    std::fprintf(stderr, "%s\n", Printable(line).c_str());
    Draw();
}

void Progress::Finish() {
    std::lock_guard<std::mutex> lock(mutex);
    Clear();
}

// "[####....] 12/100", as wide as fits one line of the terminal, so that the
// carriage return redraws it in place instead of wrapping to a new line.
void Progress::Draw() {
    if (!shown) return;
    const std::string count = " " + std::to_string(done) + "/" + std::to_string(total);
    // One column is kept free so the cursor never wraps, and two more go to the brackets: at 80
    // columns with " 12/100" (7 characters), room is 70 and width is capped at 40.
    const int32_t room = columns - 1 - int32_t(count.size()) - 2;
    const int32_t width = std::min(MaxBarWidth, room);
    std::string line;
    if (width >= 5) {
        // The product is taken in 64 bits so it cannot overflow: done 12, width 40, total 100
        // gives 4 filled. A run of zero files shows the bar full.
        const int32_t filled = total > 0 ? int32_t(int64_t{done} * width / total) : width;
        line = "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "]";
    }
    line += count;
    if (int32_t(line.size()) >= columns) line.resize(size_t(std::max(columns - 1, 0)));
    drawn = int32_t(line.size());
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
}

void Progress::Clear() {
    if (!shown) return;
    // Spaces over the drawn characters, then back to column 0, so the next output starts on an
    // empty line.
    std::fprintf(stderr, "\r%*s\r", drawn, "");
}

bool StderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}
