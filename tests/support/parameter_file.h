// Builds encoder parameter files for tests: every line has a default that
// passes all checks (a 176 x 144 progressive 4:2:0 MPEG-2 Main profile at
// Main level stream of one intra frame read from a PPM picture), and any line
// can be replaced by its field name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class ParameterFileText {
public:
    ParameterFileText();

    // Replaces the value of the line of FIELD (the EncoderState name, or
    // "time_code" for line 10 and "unused" for line 42). Throws for an
    // unknown name.
    ParameterFileText& set(const std::string& field, const std::string& value);
    ParameterFileText& set(const std::string& field, int value);

    // The motion data lines after line 50, one string per line.
    ParameterFileText& set_motion_lines(const std::vector<std::string>& lines);

    std::string text() const;
    void write(const std::filesystem::path& path) const;

private:
    std::vector<std::string> names_;
    std::vector<std::string> values_;
    std::vector<std::string> motion_lines_;
};
