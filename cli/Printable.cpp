#include "Printable.h"

std::string Printable(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown.push_back(c);
            continue;
        }
        shown += "\\x";
        shown.push_back(digits[byte >> 4]);
        shown.push_back(digits[byte & 15]);
    }
    return shown;
}

std::string Quoted(const std::string& name) {
    const char* plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/+-:@%,=\\";
    if (!name.empty() && name.find_first_not_of(plain) == std::string::npos) return name;
    std::string quoted = "'";
    for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return Printable(quoted + "'");
}
