#include "platform/qt/qt_translations.h"

#include <cstdlib>
#include <memory>
#include <optional>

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

// A line that begins with a path ("/srv/fw.abs is being updated by another
// program"), the path standing as %1; paths may hold spaces, so each space
// is tried as the path's end.
std::optional<QString> TranslatedAfterPath(const char* context, const QString& line)
{
    if (!line.startsWith('/'))
        return std::nullopt;
    for (qsizetype space = line.indexOf(' '); space > 0; space = line.indexOf(' ', space + 1)) {
        const QString shape = "%1" + line.mid(space);
        if (const QString translated = Translated(context, shape); translated != shape)
            return translated.arg(line.left(space));
    }
    return std::nullopt;
}

// A line that ends with a path ("the original image is kept as /srv/fw.abs~"),
// the path standing as %1.
std::optional<QString> TranslatedBeforePath(const char* context, const QString& line)
{
    const qsizetype start = line.indexOf(" /");
    if (start < 0)
        return std::nullopt;
    const QString shape = line.left(start + 1) + "%1";
    if (const QString translated = Translated(context, shape); translated != shape)
        return translated.arg(line.mid(start + 1));
    return std::nullopt;
}

// A line with numbers in it, each number standing as %1, %2, ... in turn.
std::optional<QString> TranslatedWithNumbers(const char* context, const QString& line)
{
    QStringList numbers;
    QString shape;
    qsizetype at = 0;
    for (const QRegularExpressionMatch& number : NumberPattern().globalMatch(line)) {
        numbers << number.captured();
        shape += line.mid(at, number.capturedStart() - at) + "%" + QString::number(numbers.size());
        at = number.capturedEnd();
    }
    if (numbers.isEmpty())
        return std::nullopt;
    shape += line.mid(at);
    QString translated = Translated(context, shape);
    if (translated == shape)
        return std::nullopt;
    for (const QString& number : numbers)
        translated = translated.arg(number);
    return translated;
}

// A line that ends with a detail in parentheses ("damaged PNG file (IHDR:
// CRC error)"), often a library's own words, the detail standing as %1. A
// translation without %1 leaves the detail out: the library speaks English
// only, and the window one language.
QString TranslatedLine(const char* context, const QString& line);

std::optional<QString> TranslatedWithDetail(const char* context, const QString& line)
{
    const qsizetype open = line.indexOf(" (");
    if (open < 0 || !line.endsWith(')'))
        return std::nullopt;
    const QString shape = line.left(open) + " (%1)";
    const QString translated = Translated(context, shape);
    if (translated == shape)
        return std::nullopt;
    if (!translated.contains("%1"))
        return translated;
    return translated.arg(TranslatedLine(context, line.mid(open + 2, line.size() - open - 3)));
}

// A line that ends with a reason after a colon ("... it does not decode: the
// stream ends before its first picture is complete"), the reason standing
// as %1 and translated in its turn.
std::optional<QString> TranslatedWithReason(const char* context, const QString& line)
{
    for (qsizetype colon = line.indexOf(": "); colon > 0; colon = line.indexOf(": ", colon + 1)) {
        const QString shape = line.left(colon) + ": %1";
        if (const QString translated = Translated(context, shape); translated != shape)
            return translated.arg(TranslatedLine(context, line.mid(colon + 2)));
    }
    return std::nullopt;
}

QString TranslatedLine(const char* context, const QString& line)
{
    if (const QString exact = Translated(context, line); exact != line)
        return exact;
    if (const std::optional<QString> afterPath = TranslatedAfterPath(context, line))
        return *afterPath;
    if (const std::optional<QString> beforePath = TranslatedBeforePath(context, line))
        return *beforePath;
    if (const std::optional<QString> withNumbers = TranslatedWithNumbers(context, line))
        return *withNumbers;
    if (const std::optional<QString> withDetail = TranslatedWithDetail(context, line))
        return *withDetail;
    if (const std::optional<QString> withReason = TranslatedWithReason(context, line))
        return *withReason;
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
