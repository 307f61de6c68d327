#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "NarrowPath.h"
#include "NarrowPathWindows.h"

namespace {
struct Conversion {
    const char* name;
    uint32_t codePage;
    const wchar_t* path;
    std::string expected;
};

void PrintTo(const Conversion& conversion, std::ostream* out) { *out << conversion.name; }

// A path comes out whole or as the empty string, which names no file:
// - UTF-8 needs three bytes for most non-Latin characters, more than the
//   buffer's two per UTF-16 unit, so a short path of them does not fit;
// - Western European (1252) lacks most characters, and a path with one must
//   not become a look-alike ('?', or '/' for a full-width solidus).
class NarrowPathInCodePageTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(NarrowPathInCodePageTest, ConvertsWholeOrNotAtAll) {
    const auto narrow = NarrowPathInCodePage(GetParam().path, GetParam().codePage);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::string(narrow.get()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NarrowPathInCodePageTest,
    ::testing::Values(
        Conversion{"Utf8Ascii", CP_UTF8, L"C:\\images\\in.bmp", "C:\\images\\in.bmp"},
        Conversion{"Utf8TwoByteCharacters", CP_UTF8, L"\u00E9\u00E9.bmp", "\xC3\xA9\xC3\xA9.bmp"},
        Conversion{"Utf8ThreeBytesFillingTheBuffer", CP_UTF8, L"\u65E5", "\xE6\x97\xA5"},
        Conversion{"Utf8ThreeBytesOneTooMany", CP_UTF8, L"\u65E5\u65E5", ""},
        Conversion{"Utf8LongPathThatDoesNotFit", CP_UTF8, L"\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E.bmp", ""},
        Conversion{"Utf8Empty", CP_UTF8, L"", ""},
        Conversion{"Utf8LoneSurrogate", CP_UTF8, L"a\xD800.bmp", ""},
        Conversion{"WesternHeldNonAscii", 1252, L"C:\\photos\\caf\u00E9.bmp", "C:\\photos\\caf\xE9.bmp"},
        Conversion{"WesternFullWidthSolidus", 1252, L"C:\\photos\\a\uFF0F..\uFF0Fsecret.bmp", ""},
        Conversion{"WesternFullWidthReverseSolidusAndStop", 1252, L"C:\\photos\\\uFF3C\uFF0E\uFF0E\uFF3Cx.bmp", ""},
        Conversion{"WesternOutsideTheCodePage", 1252, L"C:\\photos\\\u65E5.bmp", ""},
        Conversion{"WesternLoneSurrogate", 1252, L"C:\\photos\\\xD800.bmp", ""}),
    [](const ::testing::TestParamInfo<Conversion>& test) { return std::string(test.param.name); });

TEST(NarrowPath, NullStaysNull) {
    EXPECT_EQ(NarrowPath(nullptr), nullptr);
    EXPECT_EQ(NarrowPathInCodePage(nullptr, CP_UTF8), nullptr);
}

// The system's code page may be UTF-8 (a Windows option), which takes other
// conversion flags: the default must convert exactly as that page does.
TEST(NarrowPath, TheDefaultCodePageConvertsAsItsOwnNumber) {
    for (const wchar_t* path : {L"C:\\in.bmp", L"D:\\caf\u00E9.bmp", L"\u65E5.bmp"}) {
        const std::string byDefault = NarrowPathInCodePage(path, CP_ACP).get();
        EXPECT_EQ(byDefault, std::string(NarrowPathInCodePage(path, GetACP()).get()));
    }
    EXPECT_STREQ(NarrowPathInCodePage(L"C:\\in.bmp", CP_ACP).get(), "C:\\in.bmp");
}

TEST(NarrowPath, UsesTheDefaultCodePage) {
    const wchar_t* path = L"D:\\data\\caf\u00E9.bmp";
    char expected[64] = {};
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, path, -1, expected, int(sizeof expected), nullptr, nullptr), 0);
    EXPECT_STREQ(NarrowPath(path).get(), expected);
}
}  // namespace
