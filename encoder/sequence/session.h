// An encoder session: one parameter file and one source, read, checked and
// allocated once, then encoded at any number of bit rates. Each run returns
// its stream in memory; the statistics text and the reconstructed frames go
// to sinks the caller may give. A still intra-only source (the logo case) is
// also colour-converted, transformed and measured once, at the first run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "encoder/sequence/sequence.h"
#include "media/picture.h"

#include "encoder/core/diagnostics.h"

struct EncoderConfig;
struct EncoderState;
struct FrameStore;
struct CoefficientBlock;

// Where the input picture is and where the files named by the parameter file
// go.
struct SessionNames {
    std::string input_name;   // in place of the parameter file's source name
    std::string work_folder;  // relative input, statistics and reconstruction names are taken inside it; "" for none
};

struct EncodeSinks {
    std::FILE* statistics = nullptr;   // the statistics text; none is made when null
    ReconstructionSink reconstruction;  // every reconstructed frame; none when empty
};

struct StillPicture {
    const FrameStore& source;
    std::span<const CoefficientBlock> transformed;
};

class EncoderSession {
public:
    // Reads and checks the parameter file and the quantiser matrices and
    // allocates the buffers. FRAMES supplies each frame; with STILL every
    // frame is the same picture. Errors go through encoder_fatal.
    EncoderSession(const std::string& parameter_file_name, const SessionNames& names, FrameSource frames, bool still,
                   Diagnostics diagnostics = {});

    // The same on a configuration already read and checked.
    EncoderSession(const EncoderConfig& config, const SessionNames& names, FrameSource frames, bool still,
                   Diagnostics diagnostics = {});

    // A session on PICTURE, taken as the samples of a PPM picture would be
    // (line after line at the parameter file's size; missing bytes count as
    // 0). PICTURE must outlive the session.
    static EncoderSession on_rgb_picture(const std::string& parameter_file_name, const RgbPicture& picture);

    EncoderSession(EncoderSession&&) noexcept;
    EncoderSession& operator=(EncoderSession&&) noexcept;
    ~EncoderSession();

    // One run at BIT_RATE bit/s: the whole elementary stream, byte for byte
    // what encode_files writes for the same inputs.
    std::vector<uint8_t> encode(double bit_rate, const EncodeSinks& sinks = {});

    // The reconstruction of the last frame the last run coded; made now when
    // that run had no reason to make it.
    const FrameStore& reconstruction();

    const EncoderState& state() const { return *s_; }

    // The RGB picture the session's frames are converted from, for the
    // best-quality mode's own conversion; null when the source is a file.
    // PICTURE must outlive the session.
    void set_rgb_picture(const RgbPicture& picture) { rgb_picture_ = &picture; }
    const RgbPicture* rgb_picture() const { return rgb_picture_; }

    // RGB files are converted at exact studio levels from now on (the
    // best-quality mode's conversion); before the first frame is read.
    void use_studio_levels();

    // The still picture's source planes and forward-transformed blocks
    // (EncoderBuffers::prepared_blocks), prepared now when no run has. A
    // session without a still picture reads frame 0 and gives no blocks.
    StillPicture still_picture();

private:
    std::unique_ptr<EncoderState> s_;
    FrameSource frames_;
    const RgbPicture* rgb_picture_ = nullptr;
};
