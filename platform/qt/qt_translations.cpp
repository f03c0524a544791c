#include "platform/qt/qt_translations.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>

#include "platform/install_layout.h"

namespace {

// The program's translation files are insignio_<code>.qm; Qt's base module
// has qtbase_<code>.qm (Debian's qt6-translations-l10n).
constexpr const char* PROGRAM_TRANSLATION = "insignio_";
constexpr const char* QT_TRANSLATION = "qtbase_";
// The most words a translated sentence has before or after the file name in
// it ("the radio logo written from %1 decodes to %2 x %3 instead of the
// picture's %4 x %5" has eleven after it), with room to spare.
constexpr size_t WORDS_AROUND_A_NAME = 24;

struct InstalledTranslations {
    std::unique_ptr<QTranslator> program;
    std::unique_ptr<QTranslator> qt;
    InterfaceLanguage language = InterfaceLanguage::English;
};

InstalledTranslations& Installed()
{
    static InstalledTranslations installed;
    return installed;
}

const char* CodeOf(InterfaceLanguage language)
{
    return language == InterfaceLanguage::Russian ? "ru" : "en";
}

bool IsSet(const char* value)
{
    return value != nullptr && *value != '\0';
}

// "ru", "ru_RU.UTF-8", "ru_UA@latin" are Russian; "en..." English; others neither.
std::optional<InterfaceLanguage> LanguageOfName(const QString& name)
{
    const QString code = name.section(QRegularExpression("[_.@]"), 0, 0);
    if (code == "ru")
        return InterfaceLanguage::Russian;
    if (code == "en")
        return InterfaceLanguage::English;
    return std::nullopt;
}

std::unique_ptr<QTranslator> Loaded(const QString& name, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, folder))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

QString Translated(const char* context, const QString& text)
{
    const QByteArray source = text.toUtf8();
    return QCoreApplication::translate(context, source.constData());
}

// Decimal numbers, with thousands separators and a fraction, and hexadecimal ones.
const QRegularExpression& NumberPattern()
{
    static const QRegularExpression pattern("0x[0-9A-Fa-f]+|\\d{1,3}(?:,\\d{3})+(?:\\.\\d+)?|\\d+(?:\\.\\d+)?");
    return pattern;
}

// A part of a line that stands as a placeholder in its shape: a number or a
// file name, kept as it is.
struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
};

// What follows a line's first part in its shape: a closing detail or reason,
// standing as the last placeholder and translated in its turn, only once the
// shape is found.
struct Tail {
    QString before;
    QString text;
    QString after;
};

// TRANSLATION with each %N replaced by VALUES[N - 1] in one pass, so that a
// value that holds "%2" (a file name may) stays as it is. A translation may
// leave a value out.
QString Substituted(const QString& translation, const QStringList& values)
{
    QString result;
    qsizetype at = 0;
    while (at < translation.size()) {
        qsizetype digits = at + 1;
        while (translation[at] == '%' && digits < translation.size() && translation[digits].isDigit())
            ++digits;
        const int number = translation.mid(at + 1, digits - at - 1).toInt();
        if (digits > at + 1 && number >= 1 && number <= values.size()) {
            result += values[number - 1];
            at = digits;
        } else {
            result += translation[at++];
        }
    }
    return result;
}

QString TranslatedLine(const char* context, const QString& line);

// FRAGMENT (and TAIL) translated as a shape in which SPANS, in the order they
// appear, stand as %1, %2, ... and the tail as the next; none when CONTEXT
// has no such shape.
std::optional<QString> TranslatedAs(const char* context, const QString& fragment, const std::vector<Span>& spans,
                                    const std::optional<Tail>& tail = std::nullopt)
{
    QString shape;
    QStringList values;
    qsizetype at = 0;
    for (const Span& span : spans) {
        values << fragment.mid(span.start, span.end - span.start);
        shape += fragment.mid(at, span.start - at) + "%" + QString::number(values.size());
        at = span.end;
    }
    shape += fragment.mid(at);
    if (tail)
        shape += tail->before + "%" + QString::number(values.size() + 1) + tail->after;
    const QString translated = Translated(context, shape);
    if (translated == shape)
        return std::nullopt;
    if (tail)
        values << TranslatedLine(context, tail->text);
    return Substituted(translated, values);
}

std::vector<Span> NumbersIn(const QString& fragment)
{
    std::vector<Span> numbers;
    for (const QRegularExpressionMatch& number : NumberPattern().globalMatch(fragment))
        numbers.push_back({number.capturedStart(), number.capturedEnd()});
    return numbers;
}

// The parts of FRAGMENT that may be a file name in it: from the start of a
// word to the end of a word (before a space, a colon and space, or the end),
// the whole fragment aside. A name may hold spaces and colons, so every such
// part is a candidate; only the one that leaves a known shape is taken.
std::vector<Span> NameCandidatesIn(const QString& fragment)
{
    std::vector<qsizetype> starts{0};
    std::vector<qsizetype> ends;
    for (qsizetype at = 0; at < fragment.size(); ++at) {
        if (fragment[at] == ' ') {
            starts.push_back(at + 1);
            ends.push_back(at);
        } else if (fragment[at] == ':' && at + 1 < fragment.size() && fragment[at + 1] == ' ') {
            ends.push_back(at);
        }
    }
    ends.push_back(fragment.size());
    // A name starts among a sentence's first words and ends among its last:
    // a path of a thousand words then still gives few candidates.
    if (starts.size() > WORDS_AROUND_A_NAME + 1)
        starts.resize(WORDS_AROUND_A_NAME + 1);
    if (ends.size() > WORDS_AROUND_A_NAME + 1)
        ends.erase(ends.begin(), ends.end() - static_cast<std::ptrdiff_t>(WORDS_AROUND_A_NAME + 1));
    std::vector<Span> names;
    for (const qsizetype start : starts) {
        for (const qsizetype end : ends) {
            if (end > start && end - start < fragment.size())
                names.push_back({start, end});
        }
    }
    return names;
}

// FRAGMENT (and TAIL) with a file name in it standing as a placeholder ("the
// boot logo written from %1 cannot be read back"), first alone, then with the
// numbers outside it standing in their turn ("Invalid parameter file %1: line
// %2").
std::optional<QString> TranslatedWithName(const char* context, const QString& fragment,
                                          const std::optional<Tail>& tail = std::nullopt)
{
    const std::vector<Span> names = NameCandidatesIn(fragment);
    for (const Span& name : names) {
        if (std::optional<QString> translated = TranslatedAs(context, fragment, {name}, tail))
            return translated;
    }
    const std::vector<Span> numbers = NumbersIn(fragment);
    if (numbers.empty())
        return std::nullopt;
    for (const Span& name : names) {
        std::vector<Span> spans;
        for (const Span& number : numbers) {
            if (number.end <= name.start)
                spans.push_back(number);
        }
        spans.push_back(name);
        for (const Span& number : numbers) {
            if (number.start >= name.end)
                spans.push_back(number);
        }
        if (spans.size() == 1)
            continue;
        if (std::optional<QString> translated = TranslatedAs(context, fragment, spans, tail))
            return translated;
    }
    return std::nullopt;
}

// FRAGMENT followed by TAIL, as it is or with a file name in it.
std::optional<QString> TranslatedBeforeTail(const char* context, const QString& fragment, const Tail& tail)
{
    if (std::optional<QString> translated = TranslatedAs(context, fragment, {}, tail))
        return translated;
    return TranslatedWithName(context, fragment, tail);
}

// A line that ends with a detail in parentheses ("damaged PNG file (IHDR:
// CRC error)"), often a library's own words. A translation without the
// detail's placeholder leaves it out: the library speaks English only, and
// the window one language.
std::optional<QString> TranslatedWithDetail(const char* context, const QString& line)
{
    const qsizetype open = line.indexOf(" (");
    if (open < 0 || !line.endsWith(')'))
        return std::nullopt;
    return TranslatedBeforeTail(context, line.left(open), Tail{" (", line.mid(open + 2, line.size() - open - 3), ")"});
}

// A line that ends with a reason after a colon ("... it does not decode: the
// stream ends before its first picture is complete").
std::optional<QString> TranslatedWithReason(const char* context, const QString& line)
{
    for (qsizetype colon = line.indexOf(": "); colon > 0; colon = line.indexOf(": ", colon + 1)) {
        if (std::optional<QString> translated =
                TranslatedBeforeTail(context, line.left(colon), Tail{": ", line.mid(colon + 2), ""}))
            return translated;
    }
    return std::nullopt;
}

// A line as it is; with its numbers standing as placeholders; with a closing
// detail or reason; with a file name in it (at its start, "%1 is being
// updated by another program", its end, or inside). The reason and detail
// come before the names, so that a reason is not taken for a name and left
// in English.
QString TranslatedLine(const char* context, const QString& line)
{
    if (const QString exact = Translated(context, line); exact != line)
        return exact;
    if (const std::vector<Span> numbers = NumbersIn(line); !numbers.empty()) {
        if (std::optional<QString> withNumbers = TranslatedAs(context, line, numbers))
            return *withNumbers;
    }
    if (std::optional<QString> withDetail = TranslatedWithDetail(context, line))
        return *withDetail;
    if (std::optional<QString> withReason = TranslatedWithReason(context, line))
        return *withReason;
    if (std::optional<QString> withName = TranslatedWithName(context, line))
        return *withName;
    return line;
}

}  // namespace

InterfaceLanguage LanguageOf(const char* language, const char* lcAll, const char* lcMessages, const char* lang)
{
    const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : IsSet(lang) ? lang : "C";
    const QString localeName = QString::fromLocal8Bit(locale);
    if (localeName == "C" || localeName == "POSIX")
        return InterfaceLanguage::English;
    QStringList wanted;
    if (IsSet(language))
        wanted = QString::fromLocal8Bit(language).split(':', Qt::SkipEmptyParts);
    wanted << localeName;
    for (const QString& name : wanted)
        if (const std::optional<InterfaceLanguage> found = LanguageOfName(name))
            return *found;
    return InterfaceLanguage::English;
}

InterfaceLanguage LanguageOfEnvironment()
{
    return LanguageOf(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

bool UseInterfaceLanguage(InterfaceLanguage language)
{
    InstalledTranslations& installed = Installed();
    for (std::unique_ptr<QTranslator>* translator : {&installed.program, &installed.qt}) {
        if (*translator)
            QCoreApplication::removeTranslator(translator->get());
        translator->reset();
    }
    installed.language = language;
    const QString code = QString::fromLatin1(CodeOf(language));
    installed.program = Loaded(PROGRAM_TRANSLATION + code, QString::fromStdString(FindTranslationsFolder()));
    // Qt's own texts are English as written.
    if (language != InterfaceLanguage::English)
        installed.qt = Loaded(QT_TRANSLATION + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return installed.program != nullptr;
}

InterfaceLanguage CurrentInterfaceLanguage()
{
    return Installed().language;
}

QString TranslateMessageText(const char* context, const std::string& text)
{
    const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (const QString exact = Translated(context, whole); exact != whole)
        return exact;
    QStringList lines = whole.split('\n');
    for (QString& line : lines)
        line = TranslatedLine(context, line);
    return lines.join('\n');
}
