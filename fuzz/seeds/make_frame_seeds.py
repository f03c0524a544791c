#!/usr/bin/env python3
"""Writes the seeds of fuzz_frame_input into fuzz/corpus/frame_input/: four
choice bytes (see fuzz_frame_input.cpp) and the content of a small source
picture in each input format."""
import os
import sys

PROFILES = [4, 1, 8]
MATRICES = [1, 2, 4, 5, 6, 7]


def geometry_byte(input_format, mpeg1, fields, progressive_sequence, progressive_frame):
    for b in range(256):
        if (b % 3, (b >> 2) & 1, (b >> 3) & 1, (b >> 4) & 1, (b >> 5) & 1) == \
                (input_format, mpeg1, fields, progressive_sequence, progressive_frame):
            return b
    raise ValueError("no byte for these choices")


def choices(width, height, input_format, chroma, profile, matrix, mpeg1=0, fields=0, prog_seq=1, prog_frame=1):
    b3 = next(b for b in range(256)
              if 1 + b % 3 == chroma and PROFILES[(b >> 2) % 3] == profile and MATRICES[(b >> 4) % 6] == matrix)
    return bytes([width - 1, height - 1, geometry_byte(input_format, mpeg1, fields, prog_seq, prog_frame), b3])


def samples(count, seed):
    return bytes((i * 13 + seed * 29 + (i // 16) * 7) & 0xFF for i in range(count))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "ppm_420.bin": choices(16, 16, 2, 1, 4, 5) + b"P6\n# seed\n16 16\n255\n" + samples(16 * 16 * 3, 1),
        "ppm_422_interlaced.bin": choices(20, 12, 2, 2, 1, 1, prog_seq=0, prog_frame=0)
        + b"P6 20 12 255\n" + samples(20 * 12 * 3, 2),
        "ppm_444_mpeg1.bin": choices(18, 10, 2, 3, 8, 7, mpeg1=1) + b"P6\n18 10\n255\n" + samples(18 * 10 * 3, 3),
        "planar_420.bin": choices(16, 8, 1, 1, 4, 5) + samples(16 * 8 * 3 // 2, 4),
        "planes_444.bin": choices(8, 8, 0, 3, 8, 6) + samples(8 * 8 * 3, 5),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
