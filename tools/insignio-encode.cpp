// insignio-encode PARFILE OUTPUT INPUT BITRATE: the encoder's entry as a
// command. Exit code 0 after a complete stream, 1 after a fatal encoder error
// (its message on standard error), 2 for a wrong command line. A relative
// PARFILE is taken from the working directory, else from the program's
// folder, else from the installed data folder, where "pal.par" and
// "ntsc.par" are.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "encoder/api/encoder.h"
#include "platform/install_layout.h"
#include "platform/text.h"

namespace {

constexpr int usage_error = 2;

// The whole word must be a number; its range (an infinity or NaN included)
// is the encoder's to check against the parameter file, like the file's own
// bit rate. A number beyond a double's range is taken as strtod rounds it
// (to an infinity or towards zero). One plus sign may lead it, as it may the
// file's bit rate, but not before another sign.
std::optional<double> parse_bit_rate(const std::string& word)
{
    const bool signed_plus = word.starts_with('+') && !word.starts_with("+-") && !word.starts_with("++");
    const std::string text = signed_plus ? word.substr(1) : word;
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || stop != end)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return std::strtod(text.c_str(), nullptr);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

constexpr const char* usage_text =
    "usage: insignio-encode PARFILE OUTPUT INPUT BITRATE\n"
    "  encodes INPUT at BITRATE bit/s into the MPEG elementary stream OUTPUT\n"
    "  as the parameter file PARFILE describes\n"
    "  INPUT is the name of a PPM picture without its .ppm (input format 2);\n"
    "  PARFILE may instead ask for INPUT.Y, INPUT.U and INPUT.V (format 0)\n"
    "  or one planar file INPUT.yuv (format 1)\n"
    "  a relative PARFILE is taken from the working directory, else from the\n"
    "  program's folder, else from the installed share/insignio (pal.par, ntsc.par)\n";

int usage_error_of(const std::string& error)
{
    std::fputs(UsageErrorLines("insignio-encode", error).c_str(), stderr);
    return usage_error;
}

// The encoder's progress and warnings, each piece shown as it comes.
void write_to_standard_error(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool asks_for_help(int argc, char** argv)
{
    if (argc != 2)
        return false;
    const std::string word = argv[1];
    return word == "--help" || word == "-h";
}

}  // namespace

int main(int argc, char** argv)
{
    if (asks_for_help(argc, argv)) {
        // On a full disk the text shows as lost only when it is flushed.
        if (std::fputs(usage_text, stdout) < 0 || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "insignio-encode: cannot write the standard output: %s\n", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (argc != 5)
        return usage_error_of("takes four words, PARFILE OUTPUT INPUT BITRATE");
    const std::optional<double> bit_rate = parse_bit_rate(argv[4]);
    if (!bit_rate)
        return usage_error_of("BITRATE must be a number");
    const Status encoded =
        encode_files({FindNamedParameterFile(argv[1]), argv[2], argv[3], ""}, *bit_rate, write_to_standard_error);
    const int code = encoded ? 0 : 1;
    std::fflush(stdout);
    std::fflush(stderr);
    return code;
}
