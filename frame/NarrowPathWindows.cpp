#include "NarrowPath.h"
#include "NarrowPathWindows.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cwchar>

std::unique_ptr<char[]> NarrowPathInCodePage(const wchar_t* path, uint32_t codePage) {
    if (path == nullptr) return nullptr;
    // Two bytes per UTF-16 unit hold any one- or two-byte code page, terminator included.
    const size_t size = (std::wcslen(path) + 1) * 2;
    std::unique_ptr<char[]> buffer(new char[size]);
    buffer[0] = '\0';
    // A character the code page lacks would become '?' or a look-alike (a
    // full-width solidus becomes '/'), naming another file than the one the
    // host checked; UTF-8 holds every character but a lone surrogate.
    if (codePage == CP_ACP) codePage = GetACP();  // which may be UTF-8, where other flags apply
    const bool utf8 = codePage == CP_UTF8;
    BOOL usedDefault = FALSE;
    const int written = WideCharToMultiByte(codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, path, -1,
                                            buffer.get(), int(std::min<size_t>(size, INT_MAX)), nullptr,
                                            utf8 ? nullptr : &usedDefault);
    // A path that does not fit fails and may leave a cut copy without its
    // terminator; like one that does not convert, it must name no file at all.
    if (written == 0 || usedDefault) buffer[0] = '\0';
    return buffer;
}

// The file functions take paths in the system's default code page.
std::unique_ptr<char[]> NarrowPath(const wchar_t* path) { return NarrowPathInCodePage(path, CP_ACP); }
