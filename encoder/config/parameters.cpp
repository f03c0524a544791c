/*
 * Turns the text of a parameter file into a checked configuration and then prepares an
 * EncoderState for coding. ParameterFile hands out one line at a time and LineScanner picks the
 * values from it, while MatrixFile feeds the same scan_integer straight from a file.
 * read_parameter_file reads, checks, derives and corrects in that order, because the later stages
 * rely on values the earlier ones accepted. apply_session_names rewrites names that the reading
 * stored, so it belongs after read_parameter_file and before init_encoder, which opens the
 * statistics file by name. Bad input and failed allocations end in encoder_fatal, which throws and
 * leaves the state partly filled.
 */
#include "encoder/config/parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "encoder/stream/bit_writer.h"
#include "encoder/config/conformance.h"
#include "encoder/core/encoder_state.h"
#include "encoder/input/input_file.h"

namespace {

// A parameter file line may hold 253 characters, its line break included.
constexpr size_t max_line_length = 253;

constexpr uint8_t default_intra_matrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,
};
constexpr uint8_t default_non_intra_value = 16;

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// Reads one decimal integer the way a "%d" conversion does: white space,
// an optional sign, then at least one digit. A value outside the int32_t
// range does not count as read.
template <typename Source>
std::optional<int32_t> scan_integer(Source& source)
{
    // Source needs only peek and advance, with peek returning EOF at the end. EOF is neither space
    // nor digit, so each loop here stops at the end of the input.
    while (is_space(source.peek()))
        source.advance();
    bool negative = false;
    if (source.peek() == '+' || source.peek() == '-') {
        negative = source.peek() == '-';
        source.advance();
    }
    if (!is_digit(source.peek()))
        return std::nullopt;
    int64_t magnitude = 0;
    bool too_large = false;
    while (is_digit(source.peek())) {
        magnitude = magnitude * 10 + (source.peek() - '0');
        // The magnitude is held at 2^31 once it passes that, so a digit string of any length
        // cannot overflow the 64-bit value; too_large remembers the excess. The remaining digits
        // are still consumed.
        if (magnitude > int64_t{1} << 31) {
            too_large = true;
            magnitude = int64_t{1} << 31;
        }
        source.advance();
    }
    const int64_t value = negative ? -magnitude : magnitude;
    // A magnitude of exactly 2^31 is not too_large, so -2147483648 is accepted, while 2147483648
    // is refused by the second test.
    if (too_large || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// The characters of one line, read from the start as the line patterns ask.
class LineScanner {
public:
    explicit LineScanner(std::string_view text) : text_(text) {}

    // The cast to unsigned char keeps a byte such as 0xFF at 255, so it cannot be mistaken for the
    // negative EOF.
    int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : EOF; }
    void advance() { ++pos_; }

    std::optional<int32_t> integer() { return scan_integer(*this); }

    // A "%lf" number in decimal or exponent form; infinities and NaN are refused.
    std::optional<double> real()
    {
        skip_space();
        // std::from_chars does not accept a leading plus sign, so it is stepped over first; a
        // minus sign is left for from_chars to read.
        if (peek() == '+')
            advance();
        double value = 0.0;
        const char* first = text_.data() + pos_;
        const auto [end, error] = std::from_chars(first, text_.data() + text_.size(), value);
        // from_chars reports a value too large for a double as an error, but it reads words such
        // as "inf" and "nan" successfully, hence the separate test for a finite value.
        if (error != std::errc() || !std::isfinite(value))
            return std::nullopt;
        pos_ += static_cast<size_t>(end - first);
        return value;
    }

    // A "%s" word: the characters up to the next white space.
    std::optional<std::string> word()
    {
        skip_space();
        const size_t start = pos_;
        while (peek() != EOF && !is_space(peek()))
            advance();
        if (pos_ == start)
            return std::nullopt;
        return std::string(text_.substr(start, pos_ - start));
    }

    bool literal(char c)
    {
        if (peek() != static_cast<unsigned char>(c))
            return false;
        advance();
        return true;
    }

private:
    void skip_space()
    {
        while (is_space(peek()))
            advance();
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// The parameter file, line by line. A missing line, an overlong line or a line
// without the values its pattern asks for stops the encoder with the line number.
class ParameterFile {
public:
    explicit ParameterFile(const std::string& name)
        : name_(name), file_(open_encoder_input(name, "Couldn't open parameter file " + name))
    {
    }

    std::string whole_line()
    {
        // Counted before reading, so that a failure anywhere in the line, also in the later
        // scanning of its values, reports this line and not the one before.
        ++line_number_;
        std::string line;
        int c = 0;
        while ((c = std::getc(file_.get())) != EOF) {
            // The line break is kept in the returned text and counts towards the limit: 252
            // characters and a line break pass, while the 254th character stops the encoder.
            line.push_back(static_cast<char>(c));
            if (line.size() > max_line_length)
                invalid();
            if (c == '\n')
                break;
        }
        // Only the end of the file gives an empty string here. A blank line still holds its line
        // break, and a last line without one is returned as it stands.
        if (line.empty())
            invalid();
        return line;
    }

    std::string word()
    {
        LineScanner line = next_line();
        return required(line.word());
    }

    int32_t integer()
    {
        LineScanner line = next_line();
        return required(line.integer());
    }

    double real()
    {
        LineScanner line = next_line();
        return required(line.real());
    }

    void integers(int32_t* values, int count)
    {
        LineScanner line = next_line();
        for (int i = 0; i < count; ++i)
            values[i] = required(line.integer());
    }

    // "%d:%d:%d:%d"
    void time_code(int32_t (&values)[4])
    {
        LineScanner line = next_line();
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && !line.literal(':'))
                invalid();
            values[i] = required(line.integer());
        }
    }

private:
    LineScanner next_line()
    {
        // The scanner only views the text, so the line is kept in a member that outlives this
        // call. The next call replaces that text, which means a scanner must not be used after
        // another line has been read.
        current_line_ = whole_line();
        return LineScanner(current_line_);
    }

    template <typename T>
    T required(const std::optional<T>& value)
    {
        if (!value)
            invalid();
        return *value;
    }

    [[noreturn]] void invalid()
    {
        encoder_fatal("Invalid parameter file " + name_ + ": line " + std::to_string(line_number_));
    }

    std::string name_;
    StdioFile file_;
    std::string current_line_;
    int line_number_ = 0;
};

// Fills the fields of lines 1 to 50; TIME_CODE receives the hours, minutes,
// seconds and frames of line 10.
void read_header_lines(EncoderState& s, ParameterFile& file, int32_t (&time_code)[4])
{
    // The file has no keys: a value is known by its line alone, so the order of these statements
    // is the file format. Adding, removing or moving one shifts the meaning of the lines after it.
    s.comment_text = file.whole_line();
    s.source_name = file.word();
    s.recon_name_pattern = file.word();
    s.intra_matrix_file = file.word();
    s.non_intra_matrix_file = file.word();
    s.stats_file_name = file.word();
    s.input_format = file.integer();
    s.frame_count = file.integer();
    s.first_frame_number = file.integer();
    file.time_code(time_code);
    s.N = file.integer();
    s.M = file.integer();
    s.is_mpeg1 = file.integer();
    s.field_pictures = file.integer();
    s.horizontal_size = file.integer();
    s.vertical_size = file.integer();
    s.aspect_ratio_information = file.integer();
    s.frame_rate_code = file.integer();
    s.file_bit_rate = file.real();
    s.vbv_buffer_size = file.integer();
    s.low_delay = file.integer();
    s.constrained_parameters_flag = file.integer();
    s.profile = file.integer();
    s.level = file.integer();
    s.progressive_sequence = file.integer();
    s.chroma_format = file.integer();
    s.video_format = file.integer();
    s.color_primaries = file.integer();
    s.transfer_characteristics = file.integer();
    s.matrix_coefficients = file.integer();
    s.display_horizontal_size = file.integer();
    s.display_vertical_size = file.integer();
    s.intra_dc_precision = file.integer();
    s.top_field_first = file.integer();
    file.integers(s.frame_pred_frame_dct_tab, 3);
    file.integers(s.concealment_tab, 3);
    file.integers(s.qscale_tab, 3);
    file.integers(s.intravlc_tab, 3);
    file.integers(s.altscan_tab, 3);
    s.repeat_first_field = file.integer();
    s.progressive_frame = file.integer();
    file.integer();  // a value the encoder does not use
    s.r = file.integer();
    s.avg_act = file.real();
    s.Xi = file.integer();
    s.Xp = file.integer();
    s.Xb = file.integer();
    s.d0i = file.integer();
    s.d0p = file.integer();
    s.d0b = file.integer();
}

void check_group_structure(const EncoderState& s)
{
    // M is proved positive before it divides N, which rules out a division by zero. It also has to
    // hold before read_motion_lines, which uses M as its loop count. N = 12 with M = 3 passes; N =
    // 12 with M = 5 does not.
    if (s.N < 1)
        encoder_fatal("N must be positive");
    if (s.M < 1)
        encoder_fatal("M must be positive");
    if (s.N % s.M != 0)
        encoder_fatal("N must be an integer multiple of M");
}

// One record per position in the reference period; the records are added as
// their lines are read, so a short file stops at its last line instead of
// after a huge allocation.
void read_motion_lines(EncoderState& s, ParameterFile& file)
{
    try {
        s.motion_params.clear();
        for (int32_t k = 0; k < s.M; ++k) {
            MotionSearchParams p;
            int32_t values[4];
            file.integers(values, 4);
            p.forward_hor_f_code = values[0];
            p.forward_vert_f_code = values[1];
            p.forward_hor_search = values[2];
            p.forward_vert_search = values[3];
            if (k >= 1) {
                file.integers(values, 4);
                p.backward_hor_f_code = values[0];
                p.backward_vert_f_code = values[1];
                p.backward_hor_search = values[2];
                p.backward_vert_search = values[3];
            }
            s.motion_params.push_back(p);
        }
    } catch (const std::bad_alloc&) {
        encoder_fatal("malloc failed\n");
    }
}

void normalise(int32_t& flag)
{
    flag = flag != 0 ? 1 : 0;
}

// Any nonzero number in the file counts as set. The flags must be exactly 0 or 1 before
// apply_corrections, because correct compares by value: a 5 where 1 is wanted would otherwise be
// announced as a change.
void normalise_flags(EncoderState& s)
{
    for (int32_t* flag : {&s.is_mpeg1, &s.field_pictures, &s.low_delay, &s.constrained_parameters_flag,
                          &s.progressive_sequence, &s.top_field_first, &s.repeat_first_field,
                          &s.progressive_frame})
        normalise(*flag);
    for (int i = 0; i < 3; ++i) {
        normalise(s.frame_pred_frame_dct_tab[i]);
        normalise(s.concealment_tab[i]);
        normalise(s.qscale_tab[i]);
        normalise(s.intravlc_tab[i]);
        normalise(s.altscan_tab[i]);
    }
}

double frame_rate_of_code(int32_t frame_rate_code)
{
    static constexpr double rates[8] = {24000.0 / 1001.0, 24.0, 25.0, 30000.0 / 1001.0,
                                        30.0,             50.0, 60000.0 / 1001.0, 60.0};
    // The code is not checked here and must be 1 to 8, so check_parameter_ranges has to run first.
    // Code 4 picks index 3, about 29.97 frames per second.
    return rates[frame_rate_code - 1];
}

// Hours, minutes and seconds far outside their ranges wrap around in 32 bits
// instead of overflowing.
int32_t start_timecode_of(const int32_t (&time_code)[4], double frame_rate)
{
    const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    // The time code counts whole frames per second, so 29.97 is rounded to 30: 1:00:00:00 becomes
    // 3600 x 30 = 108000, with no frame numbers dropped.
    const uint32_t whole_rate = static_cast<uint32_t>(std::floor(frame_rate + 0.5));
    const uint32_t seconds = 3600u * u(time_code[0]) + 60u * u(time_code[1]) + u(time_code[2]);
    return static_cast<int32_t>(seconds * whole_rate + u(time_code[3]));
}

bool exceeds_mpeg1_f_code_limit(const EncoderState& s)
{
    for (size_t k = 0; k < s.motion_params.size(); ++k) {
        const MotionSearchParams& p = s.motion_params[k];
        if (p.forward_hor_f_code > 4 || p.forward_vert_f_code > 4)
            return true;
        if (k >= 1 && (p.backward_hor_f_code > 4 || p.backward_vert_f_code > 4))
            return true;
    }
    return false;
}

bool violates_constrained_parameters(const EncoderState& s)
{
    // Partly covered macroblocks count as whole ones. A 352 x 288 picture has 22 x 18 = 396
    // macroblocks, just within the limit, and at 25 frames per second gives 9900 per second, which
    // also passes; at 30 it gives 11880 and does not.
    const int32_t macroblocks = ((s.horizontal_size + 15) / 16) * ((s.vertical_size + 15) / 16);
    return s.horizontal_size > 768 || s.vertical_size > 576 || macroblocks > 396 ||
           macroblocks * s.frame_rate > 9900.0 || s.frame_rate > 30.0 || exceeds_mpeg1_f_code_limit(s);
}

// Sets FIELD to VALUE, announcing the change with WARNING when it is one.
void correct(const Diagnostics& diagnostics, int32_t& field, int32_t value, const std::string& warning)
{
    // A field that already holds the value produces no warning, so rules that ask for the same
    // value twice report it once at most.
    if (field == value)
        return;
    field = value;
    diagnostics.say(warning);
}

void correct_table(const Diagnostics& diagnostics, int32_t (&table)[3], int32_t value, const std::string& name)
{
    for (int i = 0; i < 3; ++i)
        correct(diagnostics, table[i], value,
                "Warning: setting " + name + "[" + std::to_string(i) + "] = " + std::to_string(value) + "\n");
}

void limit_search(const Diagnostics& diagnostics, int32_t& search, int32_t f_code, const char* direction)
{
    // The widest search follows from the f_code: 1 allows 7, 2 allows 15 and 4 allows 63. The
    // shift relies on an f_code whose range has been checked before.
    const int32_t limit = (4 << f_code) - 1;
    if (search > limit) {
        search = limit;
        diagnostics.say(std::string("Warning: reducing ") + direction + " search width to " + std::to_string(limit) + "\n");
    }
}

// The order matters, since one correction can call for the next: MPEG-1 forces
// progressive_sequence, which forces progressive_frame, which in turn clears field_pictures and
// sets frame_pred_frame_dct_tab. Moving a rule ahead of the one that feeds it would let a
// contradictory combination through.
void apply_corrections(EncoderState& s)
{
    if (s.is_mpeg1) {
        correct(s.diagnostics, s.progressive_sequence, 1, "Warning: setting progressive_sequence = 1\n");
        correct(s.diagnostics, s.chroma_format, 1, "Warning: setting chroma_format = 1 (4:2:0)\n");
        correct(s.diagnostics, s.intra_dc_precision, 0, "Warning: setting intra_dc_precision = 0\n");
        correct_table(s.diagnostics, s.qscale_tab, 0, "qscale_tab");
        correct_table(s.diagnostics, s.intravlc_tab, 0, "intravlc_tab");
        correct_table(s.diagnostics, s.altscan_tab, 0, "altscan_tab");
    } else {
        correct(s.diagnostics, s.constrained_parameters_flag, 0, "Warning: setting constrained_parameters_flag = 0\n");
    }
    if (s.progressive_sequence)
        correct(s.diagnostics, s.progressive_frame, 1, "Warning: setting progressive_frame = 1\n");
    if (s.progressive_frame) {
        correct(s.diagnostics, s.field_pictures, 0, "Warning: setting field_pictures = 0\n");
        correct_table(s.diagnostics, s.frame_pred_frame_dct_tab, 1, "frame_pred_frame_dct");
    } else {
        correct(s.diagnostics, s.repeat_first_field, 0, "Warning: setting repeat_first_field = 0\n");
    }
    // In a progressive sequence the two flags together tell how often a frame is shown, and MPEG-2
    // does not allow top_field_first to be 1 while repeat_first_field is 0.
    if (s.progressive_sequence && !s.repeat_first_field)
        correct(s.diagnostics, s.top_field_first, 0, "Warning: setting top_field_first = 0\n");
    for (size_t k = 0; k < s.motion_params.size(); ++k) {
        MotionSearchParams& p = s.motion_params[k];
        limit_search(s.diagnostics, p.forward_hor_search, p.forward_hor_f_code, "forward horizontal");
        limit_search(s.diagnostics, p.forward_vert_search, p.forward_vert_f_code, "forward vertical");
        if (k >= 1) {
            limit_search(s.diagnostics, p.backward_hor_search, p.backward_hor_f_code, "backward horizontal");
            limit_search(s.diagnostics, p.backward_vert_search, p.backward_vert_f_code, "backward vertical");
        }
    }
    // A field picture's header must carry frame_pred_frame_dct 0, so its
    // macroblocks send their motion type.
    if (s.field_pictures)
        correct_table(s.diagnostics, s.frame_pred_frame_dct_tab, 0, "frame_pred_frame_dct");
}

// Reads 64 values of a matrix file, each 1...255, in raster order.
class MatrixFile {
public:
    explicit MatrixFile(const std::string& name)
        : file_(open_encoder_input(name, "Couldn't open quant matrix file " + name))
    {
    }

    void read(uint8_t (&matrix)[64])
    {
        for (uint8_t& entry : matrix) {
            const std::optional<int32_t> value = scan_integer(*this);
            if (!value || *value < 1 || *value > 255)
                encoder_fatal("invalid value in quant matrix");
            entry = static_cast<uint8_t>(*value);
        }
    }

    // The character is pushed back after being looked at, so that MatrixFile offers the same peek
    // and advance as LineScanner. Line breaks are plain white space to scan_integer, so the 64
    // values may be laid out freely.
    int peek()
    {
        const int c = std::getc(file_.get());
        if (c != EOF)
            std::ungetc(c, file_.get());
        return c;
    }
    void advance() { std::getc(file_.get()); }

private:
    StdioFile file_;
};

void read_matrix(const std::string& file_name, uint8_t (&matrix)[64], int32_t& loaded,
                 const uint8_t (&default_matrix)[64])
{
    // A name beginning with '-' selects the default. The loaded flag tells the two cases apart,
    // and stays 1 for a file even if its values happen to equal the defaults.
    if (file_name.starts_with('-')) {
        loaded = 0;
        std::copy(std::begin(default_matrix), std::end(default_matrix), std::begin(matrix));
        return;
    }
    loaded = 1;
    MatrixFile(file_name).read(matrix);
}

void open_statistics_file(EncoderState& s)
{
    if (s.stats_file_name.starts_with('-')) {
        s.owned_statistics_file = stdout;
    } else {
        s.owned_statistics_file = std::fopen(s.stats_file_name.c_str(), "w");
        if (!s.owned_statistics_file)
            encoder_fatal("Couldn't create statistics output file " + s.stats_file_name);
    }
    // The sink keeps the bare file pointer and does not own it, so the statistics handle must be
    // dropped when the file is closed, as close_encoder_streams does.
    s.statistics = statistics_into(s.owned_statistics_file);
}

// NAME inside FOLDER when NAME is relative; NAME itself when it is absolute
// or FOLDER is empty.
std::string name_in_work_folder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || name.starts_with('/'))
        return name;
    return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

// A '%' of the folder's name must not be taken for a conversion of the
// reconstruction name pattern.
std::string escape_percent_signs(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped;
}

// A statistics name beginning with '-' means standard output, a reconstruction
// pattern beginning with '-' means no files; both stay as they are.
void place_written_files(EncoderState& s, const std::string& work_folder)
{
    if (work_folder.empty())
        return;
    if (!s.stats_file_name.starts_with('-'))
        s.stats_file_name = name_in_work_folder(work_folder, s.stats_file_name);
    // Only the folder is escaped, because the name is itself the pattern and its conversions must
    // survive: folder "a%b" and pattern "rec%d" give "a%%b/rec%d". An absolute pattern comes back
    // without the folder.
    if (!s.recon_name_pattern.starts_with('-'))
        s.recon_name_pattern = name_in_work_folder(escape_percent_signs(work_folder), s.recon_name_pattern);
}

}  // namespace

void compute_geometry(EncoderState& s)
{
    s.mb_width = (s.horizontal_size + 15) / 16;
    // Unless the sequence is progressive, each field needs whole macroblock rows, so the height is
    // rounded up to a multiple of 32 lines. A height of 528 gives 33 rows when progressive, but 2
    // x 17 = 34 otherwise. The even count also lets the next line halve it exactly.
    s.mb_height = s.progressive_sequence ? (s.vertical_size + 15) / 16 : 2 * ((s.vertical_size + 31) / 32);
    s.picture_mb_height = s.field_pictures ? s.mb_height / 2 : s.mb_height;
    s.frame_width = 16 * s.mb_width;
    s.frame_height = 16 * s.mb_height;
    s.chroma_frame_width = s.chroma_format == 3 ? s.frame_width : s.frame_width / 2;
    s.chroma_frame_height = s.chroma_format == 1 ? s.frame_height / 2 : s.frame_height;
    s.picture_height = s.field_pictures ? s.frame_height / 2 : s.frame_height;
    // The two fields lie interleaved in one frame store, so a field picture steps over the other
    // field's lines: a frame 720 wide has a stride of 1440.
    s.luma_picture_stride = s.field_pictures ? 2 * s.frame_width : s.frame_width;
    s.chroma_picture_stride = s.field_pictures ? 2 * s.chroma_frame_width : s.chroma_frame_width;
    // Four luma blocks, plus two chroma blocks for 4:2:0, four for 4:2:2 and eight for 4:4:4.
    s.block_count = s.chroma_format == 1 ? 6 : s.chroma_format == 2 ? 8 : 12;
}

void allocate_buffers(EncoderState& s)
{
    // The sizes come from compute_geometry, which must have run. The factors are widened before
    // multiplying so that the product is formed in size_t. A 720 x 576 frame in 4:2:0 takes 414720
    // luma samples and 360 x 288 = 103680 for each chroma plane.
    const size_t luma_size = static_cast<size_t>(s.frame_width) * static_cast<size_t>(s.frame_height);
    const size_t chroma_size =
        static_cast<size_t>(s.chroma_frame_width) * static_cast<size_t>(s.chroma_frame_height);
    const size_t macroblocks = static_cast<size_t>(s.mb_width) * static_cast<size_t>(s.picture_mb_height);
    try {
        // A still intra-only sequence uses one source and the flat
        // prediction; its reconstruction store is allocated when a
        // reconstruction is first made (reconstruct_picture).
        std::vector<FrameStore*> stores = {&s.new_ref_orig, &s.prediction};
        // still_picture is consulted only here, so it has to be set before the allocation;
        // otherwise the choice of stores does not match the way the sequence is coded.
        if (!s.still_picture)
            stores.insert(stores.end(), {&s.new_ref_recon, &s.old_ref_recon, &s.b_recon, &s.old_ref_orig, &s.b_orig});
        for (int c = 0; c < 3; ++c) {
            for (FrameStore* store : stores)
                store->planes[c].resize(c == 0 ? luma_size : chroma_size);
        }
        // One record per macroblock of a picture, not of a frame: with field pictures
        // picture_mb_height is half the frame's, and both fields use the same records in turn.
        s.mb_info.assign(macroblocks, MacroblockInfo{});
        s.block_data.assign(macroblocks * static_cast<size_t>(s.block_count), CoefficientBlock{});
    } catch (const std::bad_alloc&) {
        encoder_fatal("malloc failed\n");
    }
}

void read_parameter_file(EncoderState& s, const std::string& file_name)
{
    ParameterFile file(file_name);
    int32_t time_code[4] = {};
    read_header_lines(s, file, time_code);
    check_group_structure(s);
    read_motion_lines(s, file);
    normalise_flags(s);
    // Comes before anything derived, since frame_rate_of_code indexes a table with the code just
    // checked.
    check_parameter_ranges(s);
    s.frame_rate = frame_rate_of_code(s.frame_rate_code);
    s.start_timecode = start_timecode_of(time_code, s.frame_rate);
    // Both branches need frame_rate, so they follow its derivation. An MPEG-1 stream that breaks
    // the constrained limits is not refused: it merely loses its flag, with a warning.
    if (!s.is_mpeg1)
        check_profile_level(s);
    else if (s.constrained_parameters_flag && violates_constrained_parameters(s))
        correct(s.diagnostics, s.constrained_parameters_flag, 0, "Warning: setting constrained_parameters_flag = 0\n");
    apply_corrections(s);
    // The corrections may change what the size checks depend on (MPEG-1 turns
    // 4:2:2 and 4:4:4 into 4:2:0), so the corrected values are checked again:
    // a size only the old chroma format allowed would leave chroma planes
    // without lines or columns.
    check_parameter_ranges(s);
    // The file's bit rate stands until a caller gives its own.
    s.bit_rate = s.file_bit_rate;
}

void read_quant_matrices(EncoderState& s)
{
    // Needs the file names that read_parameter_file stored. The non-intra default is one value
    // throughout, so it is built on the spot instead of being kept as a table.
    read_matrix(s.intra_matrix_file, s.intra_matrix, s.load_intra_quantiser_matrix, default_intra_matrix);
    uint8_t flat[64];
    std::fill(std::begin(flat), std::end(flat), default_non_intra_value);
    read_matrix(s.non_intra_matrix_file, s.non_intra_matrix, s.load_non_intra_quantiser_matrix, flat);
}

void init_encoder(EncoderState& s)
{
    reset_bit_writer(s);
    compute_geometry(s);
    allocate_buffers(s);
    // Opened last, so that a failed allocation leaves no statistics file created or open.
    open_statistics_file(s);
}

void close_encoder_streams(EncoderState& s)
{
    // The null test makes a repeated call do nothing, as the pointer is cleared below. Standard
    // output belongs to the whole process, so it is flushed but left open.
    if (s.owned_statistics_file) {
        if (s.owned_statistics_file == stdout)
            std::fflush(stdout);
        else
            std::fclose(s.owned_statistics_file);
        s.owned_statistics_file = nullptr;
        s.statistics = {};
    }
}

void apply_session_names(EncoderState& s, const std::string& input_name, const std::string& work_folder)
{
    // The input name is replaced even without a folder. The stored names are rewritten in place,
    // so a second call with a relative folder would prefix the statistics and reconstruction names
    // again.
    s.source_name = name_in_work_folder(work_folder, input_name);
    place_written_files(s, work_folder);
}
