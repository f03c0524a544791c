#include "app/command_line.h"

#include <algorithm>

#include "logo/logo_job.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

constexpr const char* WHITE_SPACE = " \t\n\r\v\f";

std::string TrimmedWithoutLineBreaks(std::string line)
{
    std::erase_if(line, [](char c) { return c == '\n' || c == '\r'; });
    const size_t first = line.find_first_not_of(WHITE_SPACE);
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(WHITE_SPACE) - first + 1);
}

bool NamesImage(const std::string& word)
{
    return EndsWithNoCase(word, "bin") || EndsWithNoCase(word, "abs");
}

void StoreInFirstEmptyLogoName(CLogoJob& job, const std::string& word)
{
    for (std::string* name : {&job.m_strBootName, &job.m_strMenuName, &job.m_strRadioName}) {
        if (name->empty()) {
            *name = word;
            return;
        }
    }
}

// The field that takes the word after OPTION, or none when OPTION is not one
// of the options with a value.
std::string* OptionField(CLogoJob& job, const std::string& option)
{
    if (option == "-t")
        return &job.m_strBootName;
    if (option == "-m")
        return &job.m_strMenuName;
    if (option == "-r")
        return &job.m_strRadioName;
    if (option == "-b")
        return &job.m_strBlockDataName;
    if (option == "-d")
        return &job.m_strLangName;
    if (option == "-db")
        return &job.m_strDbName;
    return nullptr;
}

void ResolvePath(std::string& name, std::string& path, const std::string& programFolder)
{
    if (IsAbsolutePath(name)) {
        path = name;
    } else if (!name.empty()) {
        name = programFolder + name;
        path = name;
    }
}

}  // namespace

void ExtractWord(std::string& rest, std::string& word)
{
    rest.erase(0, std::min(rest.find_first_not_of(WHITE_SPACE), rest.size()));
    word = rest.substr(0, rest.find(' '));
}

std::vector<std::string> CommandLineWords(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::string rest = TrimmedWithoutLineBreaks(commandLine);
    std::string word;
    for (ExtractWord(rest, word); !word.empty(); ExtractWord(rest, word)) {
        rest.erase(0, word.size());
        words.push_back(word);
    }
    return words;
}

void ReadCommandLine(const std::string& commandLine, CLogoJob& job)
{
    std::string* pending = nullptr;
    for (const std::string& word : CommandLineWords(commandLine)) {
        if (job.m_bConvertOnly)
            StoreInFirstEmptyLogoName(job, word);
        bool mayNameImage = true;
        if (pending) {
            *pending = word;
            // The default language's value is still tested as an image name.
            mayNameImage = pending == &job.m_strLangName;
            pending = nullptr;
        }
        if (mayNameImage && NamesImage(word))
            job.m_strImageName = word;
        // Every word is compared with the options, also one just stored as a value.
        const std::string option = ToLowerAscii(word);
        if (option == "-c")
            job.m_bConvertOnly = 1;
        else
            pending = OptionField(job, option);
    }
}

void ResolvePaths(CLogoJob& job)
{
    const std::string folder = GetProgramFolder();
    ResolvePath(job.m_strBootName, job.m_strBootPath, folder);
    ResolvePath(job.m_strMenuName, job.m_strMenuPath, folder);
    ResolvePath(job.m_strRadioName, job.m_strRadioPath, folder);
    ResolvePath(job.m_strImageName, job.m_strImagePath, folder);
    ResolvePath(job.m_strBlockDataName, job.m_strBlockDataPath, folder);
    ResolvePath(job.m_strLangName, job.m_strLangPath, folder);
    ResolvePath(job.m_strDbName, job.m_strDbPath, folder);
}
