/*
 * Escapes the bytes a terminal would act on (C0 controls, DEL and C1 controls in their two-byte
 * UTF-8 form) as \xHH and passes every other byte unchanged. Quoted single-quotes any name that is
 * not all plain characters, then escapes it the same way.
 */
#include "Printable.h"

std::string Printable(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&](unsigned char byte) {
        shown += "\\x";
        shown.push_back(digits[byte >> 4]);
        shown.push_back(digits[byte & 15]);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Both bytes are escaped, giving \xc2\x9b for CSI; a 0xC2 before any other byte is kept as
        // it is.
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {  // a C1 control in UTF-8, such as CSI
            escape(byte);
            escape(next);
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
        } else {
            shown.push_back(text[i]);
        }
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
