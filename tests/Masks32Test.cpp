// 32-bit masked pixels become the twin's: each channel as ChannelAtFullWidth
// gives it (the plain form), with its shift found once (the fast one).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ColourMasks.h"
#include "Masks32.h"

namespace {
const ColourMasks32 MaskSets[] = {
    {0x00FF0000, 0x0000FF00, 0x000000FF, 0},           {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},  {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
    {0x0000F800, 0x000007E0, 0x0000001F, 0},           {0x0000F0F0, 0x0F0F0000, 0x0000000F, 0},
    {0x00000001, 0x00000002, 0x00000004, 0x80000000},  {0, 0, 0, 0},
    {0xFFFFFFFF, 0x0000FFFF, 0x00000080, 0x7F000000},
};

TEST(MaskedPixels, GiveEachChannelAtFullWidth) {
    std::mt19937 random(21);
    for (const ColourMasks32& masks : MaskSets) {
        const MaskedPixels converter(masks);
        std::vector<uint32_t> words = {0, 0xFFFFFFFF, 0x80000000, 0x00000001, 0x12345678};
        for (int32_t i = 0; i < 2000; ++i) words.push_back(uint32_t(random()));
        std::vector<uint8_t> bytes;
        for (uint32_t word : words)
            for (int32_t i = 0; i < 4; ++i) bytes.push_back(uint8_t(word >> (8 * i)));
        converter.ToTwin(bytes.data(), int32_t(words.size()));
        for (size_t k = 0; k < words.size(); ++k) {
            const uint8_t* pixel = bytes.data() + 4 * k;
            const uint32_t word = words[k];
            ASSERT_EQ(pixel[0], ChannelAtFullWidth(word, masks.blue)) << std::hex << word << " " << masks.blue;
            ASSERT_EQ(pixel[1], ChannelAtFullWidth(word, masks.green)) << std::hex << word << " " << masks.green;
            ASSERT_EQ(pixel[2], ChannelAtFullWidth(word, masks.red)) << std::hex << word << " " << masks.red;
            ASSERT_EQ(pixel[3], ChannelAtFullWidth(word, masks.alpha)) << std::hex << word << " " << masks.alpha;
        }
    }
}

// With the standard masks the file is the twin already: its fourth byte
// passes as LoadFile passes a BI_RGB file's.
TEST(MaskedPixels, LeaveThePixelsOfTheStandardMasksAlone) {
    EXPECT_FALSE(MaskedPixels(ColourMasks32{0x00FF0000, 0x0000FF00, 0x000000FF, 0}).ChangesPixels());
    EXPECT_FALSE(MaskedPixels(ColourMasks32{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}).ChangesPixels());
    EXPECT_TRUE(MaskedPixels(ColourMasks32{0x00FF0000, 0x0000FF00, 0x000000FF, 0x0F000000}).ChangesPixels());
    EXPECT_TRUE(MaskedPixels(ColourMasks32{0x000000FF, 0x0000FF00, 0x00FF0000, 0}).ChangesPixels());
}

// Other masks without an alpha mask give a fourth byte of 0; a field wider
// than 8 bits keeps its top 8, one narrower reaches bit 7.
TEST(MaskedPixels, WorkedByHand) {
    const MaskedPixels tenBits(ColourMasks32{0x3FF00000, 0x000FFC00, 0x000003FF, 0});
    uint8_t pixel[4] = {0xFF, 0x03, 0x00, 0xC0};  // blue 0x3FF, green 0, red 0, two bits no mask covers
    tenBits.ToTwin(pixel, 1);
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{0xFF, 0, 0, 0}));
    const MaskedPixels fourBits(ColourMasks32{0x0F00, 0x00F0, 0x000F, 0xF000});
    uint8_t other[4] = {0x7A, 0x93, 0x55, 0x55};  // a 0x9, r 0x3, g 0x7, b 0xA
    fourBits.ToTwin(other, 1);
    EXPECT_EQ(std::vector<uint8_t>(other, other + 4), (std::vector<uint8_t>{0xA0, 0x70, 0x30, 0x90}));
}
}  // namespace
