// Terminal keys as BIOS key codes, and code page 437 glyphs.
#include "host/bios_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/cp437.h"

namespace {

using namespace host;

// The high byte of a code is the key's scan code and the low byte the character. 'a' and 'A' share
// key 1Eh and differ only below it: 1E61h and 1E41h. A character outside ASCII has scan code 0 and
// its code page 437 byte, so é is 0082h. One without such a byte, like the euro sign, gives no
// code at all.
TEST(BiosKeys, CharactersGetTheirScanCodes) {
    struct Case {
        char32_t character;
        uint16_t code;
    };
    const Case cases[] = {
        {'a', 0x1E61},  {'A', 0x1E41},  {'z', 0x2C7A},  {'1', 0x0231},  {'0', 0x0B30},
        {' ', 0x3920},  {'!', 0x0221},  {'"', 0x2822},  {'/', 0x352F},  {'~', 0x297E},
        {'|', 0x2B7C},  {'?', 0x353F},  {0x08, 0x0E08}, {0x7F, 0x0E08},  // Backspace whatever the terminal sends
        {'\r', 0x1C0D}, {'\n', 0x1C0D},                                  // Enter
        {0x1B, 0x011B}, {'\t', 0x0F09}, {0x03, 0x2E03},                  // Ctrl-C, for DOS to see
        {0x01, 0x1E01}, {0x1A, 0x2C1A}, {0x13, 0x1F13}, {U'é', 0x0082}, {U'░', 0x00B0},
        {U'£', 0x009C},
    };
    for (const Case& c : cases) {
        auto code = bios_code_for_character(c.character);
        // The assert must come before the dereference: an empty result ends the test here instead
        // of being read.
        ASSERT_TRUE(code) << std::hex << uint32_t(c.character);
        EXPECT_EQ(*code, c.code) << std::hex << uint32_t(c.character);
    }
    EXPECT_FALSE(bios_code_for_character(U'€'));
}

// Most of these codes carry 0 in the character byte. F1 to F10 run on from 3Bh, but F11 and F12
// sit apart at 85h and 86h. From F13 curses numbers advance by twelve a block where BIOS codes
// advance by ten: F13 is 54h and F25 is 5Eh.
TEST(BiosKeys, CursesKeysBecomeExtendedCodes) {
    struct Case {
        int key;
        uint16_t code;
    };
    const Case cases[] = {
        {KEY_F(1), 0x3B00},  {KEY_F(5), 0x3F00},  {KEY_F(10), 0x4400}, {KEY_F(11), 0x8500},
        {KEY_F(12), 0x8600}, {KEY_F(13), 0x5400}, {KEY_F(25), 0x5E00}, {KEY_F(49), 0x6800},
        {KEY_F(58), 0x7100}, {KEY_UP, 0x4800},    {KEY_DOWN, 0x5000},  {KEY_LEFT, 0x4B00},
        {KEY_RIGHT, 0x4D00}, {KEY_HOME, 0x4700},  {KEY_END, 0x4F00},   {KEY_PPAGE, 0x4900},
        {KEY_NPAGE, 0x5100}, {KEY_IC, 0x5200},    {KEY_DC, 0x5300},    {KEY_BACKSPACE, 0x0E08},
        {KEY_ENTER, 0x1C0D},
    };
    for (const Case& c : cases) {
        auto code = bios_code_for_curses_key(c.key);
        ASSERT_TRUE(code) << c.key;
        EXPECT_EQ(*code, c.code) << c.key;
    }
    EXPECT_FALSE(bios_code_for_curses_key(KEY_MOUSE));
}

// An Esc is held back until the next event shows what it was. A letter or digit turns the pair
// into one code with a zero character byte, while Enter, F1 or a second Esc first releases the
// held Esc as 011Bh.
TEST(BiosKeys, EscFollowedByALetterIsAlt) {
    struct Event {
        bool curses_key;
        uint32_t value;
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
        bool idle_after;
        std::vector<uint16_t> codes;
    };
    const Case cases[] = {
        {"Alt-H", {{false, 0x1B}, {false, 'h'}}, false, {0x2300}},
        {"Alt-X in capitals", {{false, 0x1B}, {false, 'X'}}, false, {0x2D00}},
        {"Alt-1 and Alt-0",
         {{false, 0x1B}, {false, '1'}, {false, 0x1B}, {false, '0'}},
         false,
         {0x7800, 0x8100}},
        {"Esc alone, then idle", {{false, 0x1B}}, true, {0x011B}},
        {"Esc held until idle", {{false, 0x1B}}, false, {}},
        {"Esc Esc", {{false, 0x1B}, {false, 0x1B}}, true, {0x011B, 0x011B}},
        {"Esc then F1", {{false, 0x1B}, {true, uint32_t(KEY_F(1))}}, false, {0x011B, 0x3B00}},
        {"Esc then Enter", {{false, 0x1B}, {false, '\r'}}, false, {0x011B, 0x1C0D}},
        {"letters", {{false, 'o'}, {false, 'k'}}, true, {0x186F, 0x256B}},
    };
    for (const Case& c : cases) {
        // A held Esc is state in the translator, so each case starts with a new one.
        KeyTranslator translator;
        std::vector<uint16_t> codes;
        for (const Event& e : c.events) translator.take(e.curses_key, e.value, codes);
        // Only idle releases an Esc with nothing after it; without this call "Esc held until idle"
        // must yield no codes.
        if (c.idle_after) translator.idle(codes);
        EXPECT_EQ(codes, c.codes) << c.what;
    }
}

TEST(Cp437, GlyphsOfTheCharacterRom) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x03, U'♥'}, {0x07, U'•'}, {0x0D, U'♪'},
        {0x1A, U'→'}, {0x1F, U'▼'}, {'A', U'A'},  {0x7F, U'⌂'}, {0x80, U'Ç'},
        {0xB0, U'░'}, {0xB3, U'│'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'},
        {0xE1, U'ß'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << int(c.byte);
    // The counter is an int because a uint8_t would wrap before reaching 100h. The round trip also
    // proves that no two of these bytes share a glyph.
    for (int byte = 0x80; byte < 0x100; ++byte)
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(uint8_t(byte))), uint8_t(byte)) << byte;
}

}  // namespace
