/*
 * Keeps an encoder state and a frame source together, so that one set-up can be coded repeatedly
 * at different bit rates. The constructors fill the configuration and allocate buffers; encode
 * resets only the per-run part, so a prepared still picture serves later runs too. A
 * reconstruction skipped in a run is made on request from the state that run left.
 */
#include "encoder/sequence/session.h"

#include <utility>

#include "encoder/core/encoder_state.h"
#include "encoder/input/frame_input.h"
#include "encoder/config/parameters.h"
#include "encoder/picture/reconstruction.h"
#include "encoder/stream/bit_writer.h"

EncoderSession::EncoderSession(const std::string& parameter_file_name, const SessionNames& names, FrameSource frames,
                               bool still, Diagnostics diagnostics)
    : s_(std::make_unique<EncoderState>()), frames_(std::move(frames))
{
    EncoderState& s = *s_;
    s.diagnostics = std::move(diagnostics);
    read_parameter_file(s, parameter_file_name);
    apply_session_names(s, names.input_name, names.work_folder);
    read_quant_matrices(s);
    compute_geometry(s);
    // Needs N and field_pictures, so it must wait until the parameters are read.
    s.still_picture = still && intra_frames_only(s);
    allocate_buffers(s);
}

EncoderSession::EncoderSession(const EncoderConfig& config, const SessionNames& names, FrameSource frames, bool still,
                               Diagnostics diagnostics)
    : s_(std::make_unique<EncoderState>()), frames_(std::move(frames))
{
    EncoderState& s = *s_;
    s.diagnostics = std::move(diagnostics);
    // Replaces only the configuration part of the state. Matrices and geometry are not worked out
    // here but stand as CONFIG gives them.
    static_cast<EncoderConfig&>(s) = config;
    s.bit_rate = s.file_bit_rate;
    apply_session_names(s, names.input_name, names.work_folder);
    s.still_picture = still && intra_frames_only(s);
    allocate_buffers(s);
}

EncoderSession EncoderSession::on_rgb_picture(const std::string& parameter_file_name, const RgbPicture& picture)
{
    // Captures PICTURE by reference, so it must outlive the session's reads of it.
    const FrameSource frames = [&picture](EncoderState& s, int32_t, FrameStore& store) {
        convert_rgb_frame(s, picture.rgb, store);
    };
    EncoderSession session(parameter_file_name, {}, frames, true);
    session.set_rgb_picture(picture);
    return session;
}

// Defaulted where EncoderState is complete, as unique_ptr needs for deleting it.
EncoderSession::EncoderSession(EncoderSession&&) noexcept = default;
EncoderSession& EncoderSession::operator=(EncoderSession&&) noexcept = default;
EncoderSession::~EncoderSession() = default;

std::vector<uint8_t> EncoderSession::encode(double bit_rate, const EncodeSinks& sinks)
{
    EncoderState& s = *s_;
    static_cast<EncoderRun&>(s) = EncoderRun{};
    s.bit_rate = bit_rate;
    s.statistics = statistics_into(sinks.statistics);
    encode_sequence(s, frames_, sinks.reconstruction);
    s.statistics = {};
    return take_stream(s.bit_writer);
}

void EncoderSession::use_studio_levels()
{
    // A still picture already prepared is not converted again, so call this first.
    s_->studio_levels = 1;
}

StillPicture EncoderSession::still_picture()
{
    EncoderState& s = *s_;
    if (!s.still_picture) {
        frames_(s, 0, s.new_ref_orig);
        return {s.new_ref_orig, {}};
    }
    prepare_still_picture(s, frames_);
    return {s.new_ref_orig, s.prepared_blocks};
}

const FrameStore& EncoderSession::reconstruction()
{
    EncoderState& s = *s_;
    if (!s.last_reconstruction)
        encoder_fatal("no picture has been coded");
    if (!s.last_reconstruction_made) {
        // Done once per skipped picture; the flag spares later calls the work.
        reconstruct_picture(s, *s.last_reconstruction);
        s.last_reconstruction_made = true;
    }
    return *s.last_reconstruction;
}
