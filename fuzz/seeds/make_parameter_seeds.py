#!/usr/bin/env python3
"""Writes the seed parameter files of fuzz_parameter_file into
fuzz/corpus/parameter_file/: the program's PAL file shrunk to tiny pictures,
in the variants the encoder has separate paths for (P and B pictures,
MPEG-1, field pictures, 4:2:2 and 4:4:4, interlaced frames)."""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PAL = os.path.join(HERE, "..", "..", "params", "pal.par")

# 1-based line numbers of the fields changed below.
LINE = {"input_format": 7, "frame_count": 8, "N": 11, "M": 12, "is_mpeg1": 13, "field_pictures": 14,
        "horizontal_size": 15, "vertical_size": 16, "aspect_ratio_information": 17, "bit_rate": 19,
        "vbv_buffer_size": 20, "profile": 23, "level": 24, "progressive_sequence": 25, "chroma_format": 26,
        "display_horizontal_size": 31, "display_vertical_size": 32, "intra_dc_precision": 33,
        "frame_pred_frame_dct_tab": 35, "qscale_tab": 37, "intravlc_tab": 38, "altscan_tab": 39,
        "progressive_frame": 41}
MOTION_P = "2 2 11 11"
MOTION_B = ["2 2 7 7", "2 2 7 7"]


def variant(base, values, motion):
    # The values without the explanations after them keep the seeds short.
    lines = [base[0]] + [re.split(r"\s{2,}", line)[0] for line in base[1:50]]
    for field, value in values.items():
        lines[LINE[field] - 1] = str(value)
    return "\n".join(lines + motion) + "\n"


def main(folder):
    os.makedirs(folder, exist_ok=True)
    with open(PAL) as f:
        base = f.read().splitlines()
    tiny = {"horizontal_size": 32, "vertical_size": 32, "display_horizontal_size": 32,
            "display_vertical_size": 32, "vbv_buffer_size": 20, "bit_rate": 400000}
    seeds = {
        "intra.par": variant(base, tiny, [MOTION_P]),
        "ipb.par": variant(base, {**tiny, "frame_count": 3, "N": 3, "M": 3, "horizontal_size": 48,
                                  "display_horizontal_size": 48, "qscale_tab": "1 1 1",
                                  "intravlc_tab": "1 1 1", "altscan_tab": "0 1 1"},
                           [MOTION_P, MOTION_B[0], MOTION_B[1], MOTION_B[0], MOTION_B[1]]),
        "mpeg1.par": variant(base, {**tiny, "is_mpeg1": 1, "frame_count": 2, "N": 2, "aspect_ratio_information": 8},
                             [MOTION_P]),
        "fields_422.par": variant(base, {**tiny, "frame_count": 2, "N": 2, "field_pictures": 1,
                                         "progressive_sequence": 0, "progressive_frame": 0, "chroma_format": 2,
                                         "profile": 1, "level": 6, "frame_pred_frame_dct_tab": "0 0 0",
                                         "intra_dc_precision": 2}, [MOTION_P]),
        "interlaced_444.par": variant(base, {**tiny, "frame_count": 2, "N": 2, "progressive_sequence": 0,
                                             "progressive_frame": 0, "chroma_format": 3, "profile": 8,
                                             "frame_pred_frame_dct_tab": "0 0 0"}, [MOTION_P]),
    }
    for name, text in seeds.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv[1])
