#!/usr/bin/env python3
"""Writes the seeds of fuzz_logo_stream_form into fuzz/corpus/logo_stream_form/:
the headers of logo streams without their slices (the reader looks at nothing
else): MPEG-2 frame pictures of both logo sizes, two field pictures, MPEG-1,
and a stream of two pictures.
Usage: make_logo_stream_form_seeds.py"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def start(code):
    return b"\x00\x00\x01" + bytes([code])


def sequence_header(width, height):
    # Sizes (12 bits each), aspect 2 and frame rate 3, the rest zero.
    return start(0xB3) + bytes([width >> 4, ((width & 0xF) << 4) | (height >> 8), height & 0xFF, 0x23, 0, 0, 0, 0])


# Profile and level Main@Main, progressive, 4:2:0 (chroma_format 1 at bits 13-14).
SEQUENCE_EXTENSION = start(0xB5) + bytes([0x14, 0x8A, 0x00, 0x01, 0x00, 0x00])
GROUP = start(0xB8) + bytes([0x00, 0x08, 0x00, 0x00])
END = start(0xB7)


def picture(coding_type):
    # temporal_reference 0, picture_coding_type at bits 10-12.
    return start(0x00) + bytes([0x00, coding_type << 3, 0xFF, 0xF8])


def coding_extension(structure):
    # f_codes 15, then picture_structure at bits 22-23.
    return start(0xB5) + bytes([0x8F, 0xFF, 0xF0 | structure, 0x80, 0x80])


def mpeg2(width, height, pictures):
    return sequence_header(width, height) + SEQUENCE_EXTENSION + GROUP + b"".join(pictures) + END


SEEDS = {
    "pal": mpeg2(720, 576, [picture(1) + coding_extension(3)]),
    "ntsc": mpeg2(720, 480, [picture(1) + coding_extension(3)]),
    "fields": mpeg2(720, 576, [picture(1) + coding_extension(1), picture(2) + coding_extension(2)]),
    "two_pictures": mpeg2(720, 576, [picture(1) + coding_extension(3), picture(2) + coding_extension(3)]),
    "mpeg1": sequence_header(720, 576) + GROUP + picture(1) + END,
}


def main():
    out = os.path.join(HERE, "..", "corpus", "logo_stream_form")
    os.makedirs(out, exist_ok=True)
    for name, stream in SEEDS.items():
        with open(os.path.join(out, name + ".m2v"), "wb") as f:
            f.write(stream)


if __name__ == "__main__":
    main()
