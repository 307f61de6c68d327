#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "NarrowPath.h"
#include "NarrowPathWindows.h"

namespace {
struct Conversion {
    const char* name;
    const wchar_t* path;
    std::string expected;
};

void PrintTo(const Conversion& conversion, std::ostream* out) { *out << conversion.name; }

// The buffer has two bytes per UTF-16 unit, terminator included. UTF-8 needs
// three for most non-Latin characters, so a short path of them does not fit:
// it must come out as the empty string, never as a cut, unterminated copy.
class NarrowPathInUtf8 : public ::testing::TestWithParam<Conversion> {};

TEST_P(NarrowPathInUtf8, ConvertsWhatFitsAndEmptiesWhatDoesNot) {
    const auto narrow = NarrowPathInCodePage(GetParam().path, CP_UTF8);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::string(narrow.get()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NarrowPathInUtf8,
    ::testing::Values(Conversion{"Ascii", L"C:\\images\\in.bmp", "C:\\images\\in.bmp"},
                      Conversion{"TwoByteCharacters", L"\u00E9\u00E9.bmp", "\xC3\xA9\xC3\xA9.bmp"},
                      Conversion{"ThreeBytesFillingTheBuffer", L"\u65E5", "\xE6\x97\xA5"},
                      Conversion{"ThreeBytesOneTooMany", L"\u65E5\u65E5", ""},
                      Conversion{"LongPathThatDoesNotFit", L"\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E.bmp", ""},
                      Conversion{"Empty", L"", ""}),
    [](const ::testing::TestParamInfo<Conversion>& test) { return std::string(test.param.name); });

// Western European (1252): what the code page holds converts, and a path
// with anything it lacks names no file rather than a look-alike.
class NarrowPathIn1252 : public ::testing::TestWithParam<Conversion> {};

TEST_P(NarrowPathIn1252, ConvertsExactlyOrNotAtAll) {
    const auto narrow = NarrowPathInCodePage(GetParam().path, 1252);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::string(narrow.get()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NarrowPathIn1252,
    ::testing::Values(Conversion{"HeldNonAscii", L"C:\\photos\\caf\u00E9.bmp", "C:\\photos\\caf\xE9.bmp"},
                      Conversion{"FullWidthSolidus", L"C:\\photos\\a\uFF0F..\uFF0Fsecret.bmp", ""},
                      Conversion{"FullWidthReverseSolidusAndStop", L"C:\\photos\\\uFF3C\uFF0E\uFF0E\uFF3Cx.bmp", ""},
                      Conversion{"OutsideTheCodePage", L"C:\\photos\\\u65E5.bmp", ""},
                      Conversion{"LoneSurrogate", L"C:\\photos\\\xD800.bmp", ""}),
    [](const ::testing::TestParamInfo<Conversion>& test) { return std::string(test.param.name); });

TEST(NarrowPathInUtf8, ALoneSurrogateNamesNoFile) {
    EXPECT_EQ(std::string(NarrowPathInCodePage(L"a\xD800.bmp", CP_UTF8).get()), "");
}

TEST(NarrowPath, NullStaysNull) {
    EXPECT_EQ(NarrowPath(nullptr), nullptr);
    EXPECT_EQ(NarrowPathInCodePage(nullptr, CP_UTF8), nullptr);
}

TEST(NarrowPath, UsesTheDefaultCodePage) {
    const wchar_t* path = L"D:\\data\\caf\u00E9.bmp";
    char expected[64] = {};
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, path, -1, expected, int(sizeof expected), nullptr, nullptr), 0);
    EXPECT_STREQ(NarrowPath(path).get(), expected);
}
}  // namespace
