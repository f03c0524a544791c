// The command line as the program reads it: the arguments (the input split at
// zero bytes, which no argument can hold; an empty input is no argument) read
// into an update job and checked, and the names of a valid line made absolute.
// Any arguments must be read without a crash, a usage error must be one line,
// and the names and pictures of a valid line are among its arguments.
#include <algorithm>

#include "app/command_line.h"
#include "fuzz/fuzz_support.h"
#include "logo/logo_job.h"

namespace {

bool IsArgument(const std::vector<std::string>& arguments, const std::string& word)
{
    return std::find(arguments.begin() + 1, arguments.end(), word) != arguments.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments{"insignio"};
    for (size_t start = 0; !input.empty() && start <= input.size();) {
        const size_t end = std::min(input.find('\0', start), input.size());
        arguments.push_back(input.substr(start, end - start));
        start = end + 1;
    }

    fuzz::CSilentInterface ui;
    CLogoJob job(ui);
    const CommandLine commandLine = ReadCommandLine(arguments, job);
    FUZZ_CHECK(commandLine.error.find('\n') == std::string::npos);
    if (!commandLine.error.empty() || commandLine.request != CommandLineRequest::Run)
        return 0;
    for (const std::string* name : {&job.m_strImageName, &job.m_strBootName, &job.m_strMenuName, &job.m_strRadioName,
                                    &job.m_strBlockDataName, &job.m_strLangName, &job.m_strDbName})
        FUZZ_CHECK(name->empty() || IsArgument(arguments, *name));
    ResolvePaths(job);
    for (const std::string& picture : commandLine.pictures) {
        FUZZ_CHECK(IsArgument(arguments, picture));
        FUZZ_CHECK(!ResolveName(picture).empty());
    }
    return 0;
}
