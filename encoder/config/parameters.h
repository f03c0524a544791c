// The parameter file, the quantiser matrices and the set-up of one
// EncoderState before the sequence is coded.
#pragma once

#include <string>

struct EncoderState;

// Reads the parameter file, normalises its flags, checks the values and makes
// the corrections, each with its warning to the state's diagnostics.
void read_parameter_file(EncoderState& s, const std::string& file_name);

// Fills intra_matrix and non_intra_matrix from their files or the defaults.
void read_quant_matrices(EncoderState& s);

// Derived geometry, DCT tables, bit writer, frame stores, macroblock records
// and the statistics stream.
void init_encoder(EncoderState& s);

// The sizes and strides that follow from the picture size, chroma format,
// progressive_sequence and field_pictures.
void compute_geometry(EncoderState& s);

// The frame stores (three of them for a still picture, else seven), mb_info
// and block_data for the computed geometry.
void allocate_buffers(EncoderState& s);

// Closes the statistics file open_statistics_file opened (unless it is
// standard output) and forgets it. Safe to call more than once.
void close_encoder_streams(EncoderState& s);

// The caller's input name in place of source_name; with a WORK_FOLDER,
// relative names of the input, the statistics file and the reconstruction
// files are taken inside it.
void apply_session_names(EncoderState& s, const std::string& input_name, const std::string& work_folder);
