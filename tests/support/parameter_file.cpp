/*
 * Holds a parameter file as two parallel vectors, names and values, filled from a table of
 * defaults in file order. set overwrites a value found by its name and never adds, drops or moves
 * a line, so each value keeps its line number. text joins the lines and puts the motion lines
 * after them, and write stores that text.
 */
#include "tests/support/parameter_file.h"

#include <stdexcept>

#include "tests/support/test_files.h"

namespace {

struct DefaultLine {
    const char* name;
    const char* value;
};

// The position in the table is the line number in the file: time_code is entry 10, unused entry 42
// and d0b entry 50. Inserting or moving an entry shifts the lines behind it.
constexpr DefaultLine default_lines[] = {
    {"comment_text", "Insignio test stream"},
    {"source_name", "-"},
    {"recon_name_pattern", "q%d"},
    {"intra_matrix_file", "-"},
    {"non_intra_matrix_file", "-"},
    {"stats_file_name", "stat.out"},
    {"input_format", "2"},
    {"frame_count", "1"},
    {"first_frame_number", "0"},
    {"time_code", "00:00:00:00"},
    {"N", "1"},
    {"M", "1"},
    {"is_mpeg1", "0"},
    {"field_pictures", "0"},
    {"horizontal_size", "176"},
    {"vertical_size", "144"},
    {"aspect_ratio_information", "2"},
    {"frame_rate_code", "3"},
    {"bit_rate", "5000000.0"},
    {"vbv_buffer_size", "112"},
    {"low_delay", "0"},
    {"constrained_parameters_flag", "0"},
    {"profile", "4"},
    {"level", "8"},
    {"progressive_sequence", "1"},
    {"chroma_format", "1"},
    {"video_format", "1"},
    {"color_primaries", "5"},
    {"transfer_characteristics", "5"},
    {"matrix_coefficients", "5"},
    {"display_horizontal_size", "176"},
    {"display_vertical_size", "144"},
    {"intra_dc_precision", "0"},
    {"top_field_first", "0"},
    {"frame_pred_frame_dct_tab", "1 1 1"},
    {"concealment_tab", "0 0 0"},
    {"qscale_tab", "0 0 0"},
    {"intravlc_tab", "0 0 0"},
    {"altscan_tab", "0 0 0"},
    {"repeat_first_field", "0"},
    {"progressive_frame", "1"},
    {"unused", "0"},
    {"r", "0"},
    {"avg_act", "0.0"},
    {"Xi", "0"},
    {"Xp", "0"},
    {"Xb", "0"},
    {"d0i", "0"},
    {"d0p", "0"},
    {"d0b", "0"},
};

}  // namespace

ParameterFileText::ParameterFileText() : motion_lines_{"2 2 11 11"}
{
    for (const DefaultLine& line : default_lines) {
        names_.emplace_back(line.name);
        values_.emplace_back(line.value);
    }
}

ParameterFileText& ParameterFileText::set(const std::string& field, const std::string& value)
{
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == field) {
            // No other line follows along: a new horizontal_size leaves display_horizontal_size as
            // it was, and a new M leaves the motion lines alone. The value is not checked.
            values_[i] = value;
            return *this;
        }
    }
    throw std::invalid_argument("no parameter line named " + field);
}

ParameterFileText& ParameterFileText::set(const std::string& field, int value)
{
    // For whole numbers only: a double would be cut to an int on the way in, so fractions go
    // through the text overload.
    return set(field, std::to_string(value));
}

ParameterFileText& ParameterFileText::set_motion_lines(const std::vector<std::string>& lines)
{
    motion_lines_ = lines;
    return *this;
}

std::string ParameterFileText::text() const
{
    // The first line is the comment itself; every other line carries its
    // field name behind the value, as a reader ignores what follows.
    std::string text = values_[0] + "\n";
    for (size_t i = 1; i < values_.size(); ++i)
        text += values_[i] + "    " + names_[i] + "\n";
    for (const std::string& line : motion_lines_)
        text += line + "\n";
    return text;
}

void ParameterFileText::write(const std::filesystem::path& path) const
{
    write_file_bytes(path, text());
}
