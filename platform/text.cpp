#include "platform/text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>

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

}  // namespace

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
