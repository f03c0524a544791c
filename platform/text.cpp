#include "platform/text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <iterator>
#include <utility>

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

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Characters that take no column of their own: the combining diacritics and
// their extensions (drawn over the character before them), the zero-width
// space, joiners and direction marks, the variation selectors, and the
// combining marks for symbols and half marks.
constexpr CodePointRange ZERO_WIDTH[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

// Wide characters, two columns each: Hangul Jamo, the CJK blocks (radicals
// to Yi), Hangul syllables, CJK compatibility ideographs and forms, the
// fullwidth forms, the emoji and pictograph blocks, and the supplementary
// ideographic planes.
constexpr CodePointRange DOUBLE_WIDTH[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

template <size_t N>
bool InRanges(char32_t c, const CodePointRange (&ranges)[N])
{
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](const CodePointRange& r) { return c >= r.first && c <= r.last; });
}

// The code point of the UTF-8 sequence at TEXT[POS] and its length; a length
// of 0 when no valid sequence starts there (overlong forms, surrogates and
// code points past U+10FFFF included).
std::pair<char32_t, size_t> DecodeUtf8(const std::string& text, size_t pos)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80)
        return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return {0, 0};
    }
    if (pos + length > text.size())
        return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (byte(i) & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, length};
}

}  // namespace

size_t DisplayWidth(const std::string& text)
{
    size_t columns = 0;
    for (size_t pos = 0; pos < text.size();) {
        const auto [c, length] = DecodeUtf8(text, pos);
        if (length == 0) {
            ++columns;
            ++pos;
            continue;
        }
        columns += InRanges(c, ZERO_WIDTH) ? 0 : InRanges(c, DOUBLE_WIDTH) ? 2 : 1;
        pos += length;
    }
    return columns;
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

std::string Thousands(uint64_t value)
{
    std::string digits = std::to_string(value);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}
