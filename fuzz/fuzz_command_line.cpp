// The command line as the program reads it: split into words, read into an
// update job, and its names made absolute. Any text must be read without a
// crash, and the words must come back in order without white space in them.
#include "app/command_line.h"
#include "fuzz/fuzz_support.h"
#include "logo/logo_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string commandLine(reinterpret_cast<const char*>(data), size);
    for (const std::string& word : CommandLineWords(commandLine))
        FUZZ_CHECK(!word.empty() && word.find(' ') == std::string::npos);

    fuzz::CSilentInterface ui;
    CLogoJob job(ui);
    ReadCommandLine(commandLine, job);
    ResolvePaths(job);
    return 0;
}
