// The encoder as the rest of the program sees it: settings read from a
// parameter file, a session that prepares one picture once and encodes it at
// any bit rate or searches the best-quality stream that fits a budget, the
// stream as bytes, and an optional sink for the progress and warning text.
// Every failure comes back as a Failure whose reason is the encoder's message;
// the same text, with a line break, has gone to the diagnostics sink first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/search/best_fit_choice.h"
#include "media/picture.h"
#include "media/ycbcr_picture.h"
#include "platform/result.h"

// Receives the encoder's progress and warning text in pieces, in the order it
// is made; each piece is meant to be shown at once.
using EncoderDiagnostics = std::function<void(std::string_view text)>;

struct EncoderConfig;

// A parameter file as read and checked, its quantiser matrices loaded and the
// frame geometry derived from it.
class EncoderSettings {
public:
    // Warnings about values the encoder corrects go to DIAGNOSTICS.
    static Result<EncoderSettings> from_parameter_file(const std::string& path,
                                                       const EncoderDiagnostics& diagnostics = {});

    // The macroblock-aligned frame size the encoder codes.
    int32_t frame_width() const;
    int32_t frame_height() const;

    const EncoderConfig& config() const { return *config_; }

private:
    explicit EncoderSettings(std::shared_ptr<const EncoderConfig> config) : config_(std::move(config)) {}
    std::shared_ptr<const EncoderConfig> config_;
};

struct BestFitPicture {
    std::vector<uint8_t> bytes;   // the whole stream, sequence end code included
    YCbCrPicture reconstruction;  // the picture a decoder makes of it, at the picture's size
    BestFitChoice choice;
    double luma_psnr = 0.0;       // of the reconstruction against the source, in dB (infinite when equal)
};

// The line the best-quality search of files (encode_best_fit_file, run by
// bench_best_fit encode) reports about CHOSEN; the logo path prints none.
std::string best_fit_summary(const BestFitPicture& chosen);

class PictureEncoder {
public:
    // A session on PICTURE, taken as the samples of a PPM picture would be
    // (line after line at the settings' size; missing bytes count as 0).
    // PICTURE must outlive the session.
    static Result<PictureEncoder> on_picture(const EncoderSettings& settings, const RgbPicture& picture,
                                             EncoderDiagnostics diagnostics = {});

    PictureEncoder(PictureEncoder&&) noexcept;
    PictureEncoder& operator=(PictureEncoder&&) noexcept;
    ~PictureEncoder();

    // One run at BIT_RATE bit/s: the whole elementary stream.
    Result<std::vector<uint8_t>> encode(double bit_rate);

    // The picture the last run's stream decodes to, at the picture's size
    // (4:2:0 settings).
    Result<YCbCrPicture> reconstruction();

    // The best-quality stream that fits BUDGET bytes (a one-picture 4:2:0
    // progressive frame-picture parameter file); none when no stream fits.
    Result<std::optional<BestFitPicture>> best_fit(int64_t budget);

private:
    struct Session;
    explicit PictureEncoder(std::unique_ptr<Session> session);
    std::unique_ptr<Session> session_;
};

// What one encoding of files reads and writes.
struct EncodeFilesRequest {
    std::string parameter_file;
    std::string output_file;
    std::string input_name;   // the picture's name without suffix, in place of the file's source name
    std::string work_folder;  // relative input, statistics and reconstruction names are taken inside it; "" for none
};

// Encodes the input picture at BIT_RATE bit/s into the elementary stream
// OUTPUT_FILE, with the statistics and reconstruction files the parameter
// file names. BIT_RATE gets the range check of the file's bit_rate before the
// output file is made. A run that fails leaves no output file.
Status encode_files(const EncodeFilesRequest& request, double bit_rate, const EncoderDiagnostics& diagnostics = {});

// The best-quality stream of the input picture that fits BUDGET bytes, written
// to OUTPUT_FILE; none (and no file) when no stream fits.
Result<std::optional<BestFitPicture>> encode_best_fit_file(const EncodeFilesRequest& request, int64_t budget,
                                                           const EncoderDiagnostics& diagnostics = {});
