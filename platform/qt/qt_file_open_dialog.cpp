/*
 * Shows Qt's file dialog with a filter converted from bar-separated pairs. The filter is split at
 * its bars, pattern lists ending the descriptions are dropped, and the pairs are joined for Qt.
 * Folder and chosen path go through QFile's name conversions, while the filter is read as UTF-8.
 */
#include "platform/qt/qt_file_open_dialog.h"

#include <algorithm>
#include <vector>

#include <QFile>
#include <QFileDialog>
#include <QString>

namespace {

constexpr const char* WHITE_SPACE = " \t";

std::vector<std::string> SplitAtBars(const std::string& filter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar = filter.find('|'); bar != std::string::npos; bar = filter.find('|', start)) {
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    // The text after the last bar is kept even when empty, so "a|*.b|" gives three parts.
    parts.push_back(filter.substr(start));
    return parts;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(WHITE_SPACE);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(WHITE_SPACE) - first + 1);
}

// The description without the pattern list its author wrote into it
// ("Product binary file(*.abs)" becomes "Product binary file"): the real
// patterns follow it in parentheses, and the list must not show twice.
std::string WithoutPatternList(const std::string& description)
{
    const std::string text = Trimmed(description);
    // Searching from the end keeps earlier parentheses: "Logo (new) (*.bmp)" becomes "Logo (new)".
    const size_t open = text.rfind('(');
    if (text.empty() || text.back() != ')' || open == std::string::npos ||
        text.find('*', open) == std::string::npos)
        return text;
    const std::string rest = Trimmed(text.substr(0, open));
    // A description that is nothing but "(*.bmp)" stays whole, so the filter still has a name.
    return rest.empty() ? text : rest;
}

}  // namespace

std::string QtNameFilters(const std::string& filter)
{
    const std::vector<std::string> parts = SplitAtBars(filter);
    std::string filters;
    // The bound drops a last part without a partner, such as the empty one after a closing bar.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& description = parts[i];
        std::string pattern = Trimmed(parts[i + 1]);
        if (description.empty() || pattern.empty())
            break;
        std::replace(pattern.begin(), pattern.end(), ';', ' ');
        if (!filters.empty())
            filters += ";;";
        filters += WithoutPatternList(description) + " (" + pattern + ")";
    }
    return filters;
}

std::optional<std::string> CQtFileOpenDialog::GetOpenFileName(const std::string& filter, const std::string& folder)
{
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QFile::decodeName(folder.c_str()),
                                                      QString::fromStdString(QtNameFilters(filter)));
    // Qt returns an empty path when the user cancels.
    if (path.isEmpty())
        return std::nullopt;
    return QFile::encodeName(path).toStdString();
}
