#include "encoder/api/encoder.h"
#include "encoder/api/encode_frames.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "encoder/config/conformance.h"
#include "encoder/config/parameters.h"
#include "encoder/core/encoder_state.h"
#include "encoder/input/frame_input.h"
#include "encoder/search/best_fit.h"
#include "encoder/sequence/sequence.h"
#include "encoder/sequence/session.h"
#include "platform/file_io.h"

namespace {

// Runs STEP; an EncoderFatal it throws becomes a Failure, its text and a
// line break going to DIAGNOSTICS first, as the encoder's own messages do.
template <typename Step>
auto guarded(const EncoderDiagnostics& diagnostics, Step&& step) -> Result<decltype(step())>
{
    try {
        return step();
    } catch (const EncoderFatal& fatal) {
        const std::string text = fatal.what();
        if (diagnostics)
            diagnostics(text + '\n');
        return Failure{"", text};
    }
}

// The planes of a 4:2:0 frame store (rows of the coded, macroblock-aligned
// width) cut to the picture's own size.
YCbCrPicture picture_of_frame(const EncoderConfig& config, const FrameStore& frame)
{
    YCbCrPicture picture;
    picture.Allocate(config.horizontal_size, config.vertical_size);
    const auto copy_plane = [](const uint8_t* from, int stride, int w, int h, std::vector<uint8_t>& to) {
        for (int y = 0; y < h; ++y)
            std::copy_n(from + static_cast<std::size_t>(y) * stride, w, to.begin() + static_cast<std::ptrdiff_t>(y) * w);
    };
    copy_plane(frame[0], config.frame_width, picture.width, picture.height, picture.y);
    copy_plane(frame[1], config.chroma_frame_width, picture.ChromaWidth(), picture.ChromaHeight(), picture.cb);
    copy_plane(frame[2], config.chroma_frame_width, picture.ChromaWidth(), picture.ChromaHeight(), picture.cr);
    return picture;
}

BestFitPicture picture_of_stream(const EncoderConfig& config, BestFitStream stream)
{
    return {std::move(stream.bytes), picture_of_frame(config, stream.reconstruction), stream.choice,
            stream.luma_psnr};
}

// The output file of encode_files: made before the encoding, so that a name
// that cannot be made fails first. A file is written to a temporary file
// beside it and renamed into place once the whole stream is in it, so that a
// run that fails or is interrupted leaves a file of that name as it was and
// no part of a stream; a device or pipe named as output is written directly.
class OutputFile {
public:
    explicit OutputFile(const std::string& name) : name_(name)
    {
        struct stat status {};
        if (::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
            device_ = std::fopen(name.c_str(), "wb");
            if (!device_)
                encoder_fatal("Couldn't create output file " + name);
            return;
        }
        Result<CFileReplacement> replacement = CFileReplacement::BeginUnlocked(PathToWrite(name));
        if (!replacement)
            encoder_fatal("Couldn't create output file " + name);
        replacement_.emplace(std::move(*replacement));
    }
    ~OutputFile()
    {
        if (device_)
            std::fclose(device_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // A stream that could not be written completely must not pass for a good one.
    void write_and_close(const std::vector<uint8_t>& bytes)
    {
        if (replacement_) {
            Status written = replacement_->Write(bytes);
            if (written)
                written = replacement_->Commit();
            replacement_.reset();
            if (!written)
                encoder_fatal("Couldn't write output file " + name_);
            return;
        }
        const bool write_failed = std::fwrite(bytes.data(), 1, bytes.size(), device_) != bytes.size();
        const bool close_failed = std::fclose(device_) != 0;
        device_ = nullptr;
        if (write_failed || close_failed)
            encoder_fatal("Couldn't write output file " + name_);
    }

private:
    std::string name_;
    std::optional<CFileReplacement> replacement_;
    std::FILE* device_ = nullptr;
};

// The statistics stream of encode_files: a file, or standard output for a name
// beginning with '-'.
class StatisticsFile {
public:
    explicit StatisticsFile(const std::string& name) : name_(name)
    {
        if (name.starts_with('-')) {
            file_ = stdout;
            return;
        }
        file_ = std::fopen(name.c_str(), "w");
        if (!file_)
            encoder_fatal("Couldn't create statistics output file " + name);
    }
    ~StatisticsFile()
    {
        if (file_ == stdout)
            std::fflush(stdout);
        else if (file_)
            std::fclose(file_);
    }
    StatisticsFile(const StatisticsFile&) = delete;
    StatisticsFile& operator=(const StatisticsFile&) = delete;

    std::FILE* get() const { return file_; }

    // The statistics are buffered: a full disk shows only when they are
    // flushed, and must not pass for a complete file.
    void close()
    {
        bool written = std::fflush(file_) == 0 && !std::ferror(file_);
        if (file_ != stdout)
            written = std::fclose(file_) == 0 && written;
        file_ = nullptr;
        if (!written)
            encoder_fatal("Couldn't write statistics output file " + name_);
    }

private:
    std::string name_;
    std::FILE* file_ = nullptr;
};


// The whole of BYTES into the file NAME, or EncoderFatal.
void write_stream_file(const std::string& name, const std::vector<uint8_t>& bytes)
{
    OutputFile output(name);
    output.write_and_close(bytes);
}

}  // namespace

Result<EncoderSettings> EncoderSettings::from_parameter_file(const std::string& path,
                                                             const EncoderDiagnostics& diagnostics)
{
    return guarded(diagnostics, [&] {
        auto s = std::make_unique<EncoderState>();
        s->diagnostics = Diagnostics(diagnostics);
        read_parameter_file(*s, path);
        read_quant_matrices(*s);
        compute_geometry(*s);
        return EncoderSettings(std::make_shared<const EncoderConfig>(static_cast<const EncoderConfig&>(*s)));
    });
}

int32_t EncoderSettings::frame_width() const { return config_->frame_width; }
int32_t EncoderSettings::frame_height() const { return config_->frame_height; }

std::string best_fit_summary(const BestFitPicture& chosen)
{
    const BestFitChoice& choice = chosen.choice;
    char text[320];
    std::snprintf(text, sizeof text,
                  "Best quality: %lld bytes, quantiser scales %d to %d across the macroblocks (%s scale), flat matrix "
                  "%d, %s scan, intra VLC table %d, DC precision %d bits, luma PSNR %.2f dB\n",
                  static_cast<long long>(choice.predicted_bytes), choice.finest_mquant, choice.coarsest_mquant,
                  choice.q_scale_type ? "non-linear" : "linear", choice.matrix_value,
                  choice.alternate_scan ? "alternate" : "zig-zag", choice.intra_vlc_format,
                  8 + choice.intra_dc_precision, chosen.luma_psnr);
    return text;
}

struct PictureEncoder::Session {
    EncoderDiagnostics diagnostics;
    EncoderSession session;
};

PictureEncoder::PictureEncoder(std::unique_ptr<Session> session) : session_(std::move(session)) {}
PictureEncoder::PictureEncoder(PictureEncoder&&) noexcept = default;
PictureEncoder& PictureEncoder::operator=(PictureEncoder&&) noexcept = default;
PictureEncoder::~PictureEncoder() = default;

Result<PictureEncoder> PictureEncoder::on_picture(const EncoderSettings& settings, const RgbPicture& picture,
                                                  EncoderDiagnostics diagnostics)
{
    return guarded(diagnostics, [&] {
        const FrameSource frames = [&picture](EncoderState& s, int32_t, FrameStore& store) {
            convert_rgb_frame(s, picture.rgb, store);
        };
        auto session = std::make_unique<Session>(
            Session{diagnostics, EncoderSession(settings.config(), {}, frames, true, Diagnostics(diagnostics))});
        session->session.set_rgb_picture(picture);
        return PictureEncoder(std::move(session));
    });
}

Result<std::vector<uint8_t>> PictureEncoder::encode(double bit_rate)
{
    return guarded(session_->diagnostics, [&] { return session_->session.encode(bit_rate); });
}

Result<YCbCrPicture> PictureEncoder::reconstruction()
{
    return guarded(session_->diagnostics, [&] {
        return picture_of_frame(session_->session.state(), session_->session.reconstruction());
    });
}

Result<std::optional<BestFitPicture>> PictureEncoder::best_fit(int64_t budget)
{
    return guarded(session_->diagnostics, [&]() -> std::optional<BestFitPicture> {
        std::optional<BestFitStream> stream = encode_best_fit(session_->session, budget);
        if (!stream)
            return std::nullopt;
        return picture_of_stream(session_->session.state(), std::move(*stream));
    });
}

namespace {

// The files a run of encode_files reads: the parameter file, the source
// picture's files and the quantiser matrix files ("-" for none).
std::vector<std::string> files_read_by_run(const EncoderConfig& s, const std::string& parameter_file)
{
    std::vector<std::string> files{parameter_file};
    if (s.input_format == 0) {
        for (const char* plane : {".Y", ".U", ".V"})
            files.push_back(s.source_name + plane);
    } else {
        files.push_back(s.source_name + (s.input_format == 1 ? ".yuv" : ".ppm"));
    }
    for (const std::string& matrix : {s.intra_matrix_file, s.non_intra_matrix_file}) {
        if (matrix != "-")
            files.push_back(matrix);
    }
    return files;
}

// The folder a file written at PATH is in and its name there, links
// followed as writing PATH follows them.
struct PlaceToWrite {
    std::optional<FileState> folder;
    std::string name;
};

PlaceToWrite place_to_write(const std::string& path)
{
    const std::filesystem::path target = PathToWrite(path);
    const std::filesystem::path folder = target.parent_path();
    return {StateOfPath(folder.empty() ? "." : folder.string()), target.filename().string()};
}

// Whether writing FILE would make or replace the file the output is (its
// state WRITTEN when it exists, its place OUTPUT): the same file when both
// exist, else the same name in the same folder.
bool is_output(const std::string& file, const std::optional<FileState>& written, const PlaceToWrite& output)
{
    const std::optional<FileState> state = StateOfPath(file);
    if (written || state)
        return written && state && state->IsSameFile(*written);
    const PlaceToWrite place = place_to_write(file);
    return place.name == output.name && place.folder && output.folder && place.folder->IsSameFile(*output.folder);
}

// The stream would replace a file the run reads (the picture, say, named as
// the output by mistake) or one it makes, which need not exist before it
// (its statistics, a reconstruction file of the parameter file's pattern),
// and that file would be lost: refused before anything is written. Files
// are told apart by device and inode (links followed), files not made yet
// by their folder and name.
void refuse_output_among(const std::string& output, const EncoderConfig& s, const std::string& parameter_file)
{
    const std::optional<FileState> written = StateOfPath(output);
    const PlaceToWrite place = place_to_write(output);
    const auto refuse = [&](const std::string& file) {
        encoder_fatal("Output file " + output + " is " + file + ", which this run reads or writes");
    };
    const auto refuse_if_output = [&](const std::string& file) {
        if (is_output(file, written, place))
            refuse(file);
    };
    for (const std::string& file : files_read_by_run(s, parameter_file)) {
        const std::optional<FileState> state = StateOfPath(file);
        if (written && state && state->IsSameFile(*written))
            refuse(file);
    }
    if (!s.stats_file_name.starts_with('-'))
        refuse_if_output(s.stats_file_name);
    if (s.recon_name_pattern.starts_with('-'))
        return;
    for (int64_t i = 0; i < s.frame_count; ++i) {
        const std::string base = expand_recon_name(s.recon_name_pattern, int64_t{s.first_frame_number} + i);
        for (const char* plane : {".Y", ".U", ".V"})
            refuse_if_output(base + plane);
    }
}

// The statistics file or a reconstruction file the parameter file names
// would replace a file the run reads (the picture, say, or its own planes
// named by the reconstruction pattern, or the parameter file itself), which
// would be lost, and read back as written; or a reconstruction file would
// write over the statistics: refused before anything is written. Files are
// told apart by device and inode (links followed), files not made yet by
// their folder and name; only files that exist can be read.
void refuse_written_files_that_clash(const EncoderConfig& s, const std::string& parameter_file)
{
    std::vector<std::pair<std::string, FileState>> read;
    for (const std::string& file : files_read_by_run(s, parameter_file)) {
        if (const std::optional<FileState> state = StateOfPath(file))
            read.emplace_back(file, *state);
    }
    const auto named = [&](const std::string& written, const char* what, const char* field) {
        return std::string(what) + " " + written + " (" + field + " of parameter file " + parameter_file + ") is ";
    };
    const auto refuse_if_read = [&](const std::string& written, const char* what, const char* field) {
        const std::optional<FileState> state = StateOfPath(written);
        for (const auto& [file, read_state] : read) {
            if (state && state->IsSameFile(read_state))
                encoder_fatal(named(written, what, field) + file + ", which this run reads");
        }
    };
    const bool has_statistics = !s.stats_file_name.starts_with('-');
    if (has_statistics)
        refuse_if_read(s.stats_file_name, "Statistics file", "stats_file_name");
    if (s.recon_name_pattern.starts_with('-'))
        return;
    const std::optional<FileState> statistics = has_statistics ? StateOfPath(s.stats_file_name) : std::nullopt;
    const PlaceToWrite statistics_place = place_to_write(s.stats_file_name);
    for (int64_t i = 0; i < s.frame_count; ++i) {
        const std::string base = expand_recon_name(s.recon_name_pattern, int64_t{s.first_frame_number} + i);
        for (const char* plane : {".Y", ".U", ".V"}) {
            refuse_if_read(base + plane, "Reconstruction file", "recon_name_pattern");
            if (has_statistics && is_output(base + plane, statistics, statistics_place))
                encoder_fatal(named(base + plane, "Reconstruction file", "recon_name_pattern") + "the statistics file " +
                              s.stats_file_name + ", which this run writes");
        }
    }
}

// One run of a fresh session with the files the parameter file names: the
// output file, the statistics file and the reconstruction files.
Status encode_session_files(const EncodeFilesRequest& request, double bit_rate, const FrameSource& frames, bool still,
                            const EncoderDiagnostics& diagnostics)
{
    return guarded(diagnostics, [&] {
        EncoderSession session(request.parameter_file, {request.input_name, request.work_folder}, frames, still,
                               Diagnostics(diagnostics));
        // Checked like the file's bit_rate; named as insignio-encode's usage names it.
        check_bit_rate(session.state(), bit_rate, "BITRATE");
        check_bit_rate_for_reaction(session.state(), bit_rate, "BITRATE", request.parameter_file);
        refuse_output_among(request.output_file, session.state(), request.parameter_file);
        refuse_written_files_that_clash(session.state(), request.parameter_file);
        OutputFile output(request.output_file);
        StatisticsFile statistics(session.state().stats_file_name);
        const std::vector<uint8_t> stream = session.encode(bit_rate, {statistics.get(), write_reconstruction_files});
        statistics.close();
        output.write_and_close(stream);
        return Done{};
    });
}

}  // namespace

Status encode_files(const EncodeFilesRequest& request, double bit_rate, const EncoderDiagnostics& diagnostics)
{
    return encode_session_files(request, bit_rate, read_source_frame, true, diagnostics);
}

Status encode_files_on_frames(const EncodeFilesRequest& request, double bit_rate, const FrameSource& frames,
                              const EncoderDiagnostics& diagnostics)
{
    return encode_session_files(request, bit_rate, frames, false, diagnostics);
}

Result<std::optional<BestFitPicture>> encode_best_fit_file(const EncodeFilesRequest& request, int64_t budget,
                                                           const EncoderDiagnostics& diagnostics)
{
    return guarded(diagnostics, [&]() -> std::optional<BestFitPicture> {
        EncoderSession session(request.parameter_file, {request.input_name, request.work_folder}, read_source_frame,
                               true, Diagnostics(diagnostics));
        session.use_studio_levels();
        // A picture file's RGB samples are converted as a picture's are
        // (on_picture), so that the file entry codes what the logo path does.
        RgbPicture picture;
        if (const EncoderState& s = session.state(); s.input_format == ppm_input_format) {
            picture.width = s.horizontal_size;
            picture.height = s.vertical_size;
            const std::vector<uint8_t> samples = read_ppm_samples(s, s.source_name);
            picture.rgb.assign(samples.begin(), samples.end());
            session.set_rgb_picture(picture);
        }
        std::optional<BestFitStream> stream = encode_best_fit(session, budget);
        if (!stream)
            return std::nullopt;
        write_stream_file(request.output_file, stream->bytes);
        return picture_of_stream(session.state(), std::move(*stream));
    });
}
