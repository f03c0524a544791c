// Shared by the fuzz targets: a private scratch folder for the code that still
// reads and writes files by name, and the check that turns a broken property
// into a crash libFuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sanitizer/common_interface_defs.h>

#include "platform/message_box.h"
#include "platform/temp_folder.h"

// Aborts with the property and its place when COND does not hold. The text
// goes where the sanitizers report, which stays open when the runs silence
// the code under test (-close_fd_mask=3).
#define FUZZ_CHECK(cond)                                                                       \
    do {                                                                                       \
        if (!(cond))                                                                           \
            fuzz::PropertyFailed(#cond, __FILE__, __LINE__);                                   \
    } while (0)

namespace fuzz {

[[noreturn]] inline void PropertyFailed(const char* property, const char* file, int line)
{
    const std::string text =
        std::string("fuzz property failed: ") + property + " (" + file + ":" + std::to_string(line) + ")";
    __sanitizer_report_error_summary(text.c_str());
    std::abort();
}

// The most pixels an input may declare for a target to decode it. The
// readers and decoders take a picture's memory (or decode all of it) at the
// size it declares, even from a few bytes, so inputs declaring more are
// passed over to keep the runs fast; each reader's own limit, far above, is
// the unit tests' business.
inline constexpr int64_t MAX_FUZZED_PIXELS = 1 << 16;

// Made under $TMPDIR at first use and removed when the process ends normally.
// scripts/fuzz.sh points $TMPDIR at a memory file system when there is one.
inline const std::string& ScratchFolder()
{
    static const CTempFolder folder = [] {
        auto made = CTempFolder::Create();
        if (!made) {
            std::fprintf(stderr, "cannot make a scratch folder under $TMPDIR\n");
            std::abort();
        }
        return std::move(*made);
    }();
    return folder.Path();
}

inline std::string ScratchPath(const std::string& name)
{
    return ScratchFolder() + name;
}

inline void WriteFile(const std::string& path, const uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(out.good());
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteFile(path, bytes.data(), bytes.size());
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the message boxes of the code under test instead of showing them.
class CSilentInterface : public CUserInterface {
public:
    void MessageBox(const std::string& text) override { m_strLast = text; }
    std::string m_strLast;
};

}  // namespace fuzz
