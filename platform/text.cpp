#include "platform/text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

// The character set nl_langinfo names for the C and POSIX locales.
constexpr const char* ASCII_CHARSET = "ANSI_X3.4-1968";

// Room for the longest encoding of one character of any character set iconv
// converts to, per byte of UTF-8 input (UTF-8 takes at least one byte per
// character, no encoding more than four plus a shift sequence).
constexpr size_t MAX_BYTES_PER_CHARACTER = 8;

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The code point of the UTF-8 character at TEXT[AT], and its length in bytes;
// none for a byte that begins no valid character.
struct Utf8Character {
    char32_t codePoint;
    size_t length;
};

std::optional<Utf8Character> Utf8CharacterAt(std::string_view text, size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    const size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3
                                          : (byte & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return std::nullopt;
    char32_t codePoint = length == 1 ? byte : byte & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return Utf8Character{codePoint, length};
}

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Combining marks, which a terminal puts on the character before them: the
// blocks of combining diacritical marks and the zero-width characters.
constexpr CodePointRange ZERO_WIDTH[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};
// The wide (two-column) characters of East Asian scripts: Hangul Jamo, the
// CJK blocks and punctuation, Hangul syllables, compatibility ideographs,
// full-width forms and the ideographs beyond the first plane.
constexpr CodePointRange DOUBLE_WIDTH[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x20000, 0x3FFFD},
};

template <size_t N>
bool InRanges(char32_t codePoint, const CodePointRange (&ranges)[N])
{
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [&](const CodePointRange& range) { return codePoint >= range.first && codePoint <= range.last; });
}

}  // namespace

size_t DisplayWidth(std::string_view text)
{
    size_t width = 0;
    for (size_t at = 0; at < text.size();) {
        const std::optional<Utf8Character> character = Utf8CharacterAt(text, at);
        if (!character) {
            ++width;
            ++at;
            continue;
        }
        at += character->length;
        if (!InRanges(character->codePoint, ZERO_WIDTH))
            width += InRanges(character->codePoint, DOUBLE_WIDTH) ? 2 : 1;
    }
    return width;
}

std::string PaddedToWidth(const std::string& text, size_t width)
{
    const size_t shown = DisplayWidth(text);
    return text + std::string(width > shown ? width - shown : 0, ' ');
}

std::string UsageErrorLines(const std::string& program, const std::string& error)
{
    return program + ": " + error + "\nTry '" + program + " --help' for more information.\n";
}

std::string ToLowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), LowerAscii);
    return text;
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size())
        return false;
    return ToLowerAscii(text.substr(text.size() - suffix.size())) == ToLowerAscii(suffix);
}

std::string LocaleCharset()
{
    // A locale object of its own, so the process's global locale stays "C"
    // for the number formats the encoder's parameter files are read with.
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return {};
    std::string charset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return charset;
}

std::string ToConsoleCharset(const std::string& utf8, const std::string& charset)
{
    if (charset.empty() || charset == "UTF-8" || charset == ASCII_CHARSET)
        return utf8;
    const iconv_t converter = iconv_open(charset.c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return utf8;
    std::string converted(utf8.size() * MAX_BYTES_PER_CHARACTER, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* out = converted.data();
    size_t outLeft = converted.size();
    const bool complete = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) &&
                          iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
    iconv_close(converter);
    if (!complete)
        return utf8;
    converted.resize(converted.size() - outLeft);
    return converted;
}

std::string ConsoleText(const std::string& utf8)
{
    return ToConsoleCharset(utf8, LocaleCharset());
}
