#!/usr/bin/env python3
"""Writes the seed bitmaps of fuzz_bitmap into fuzz/corpus/bitmap/: tiny
24-bit Windows bitmaps with and without row padding, and a 32-bit one."""
import os
import struct
import sys


def bmp(width, height, bits=24):
    stride = (width * bits // 8 + 3) & ~3
    pixels = bytes(((i * 37) ^ (i >> 3)) & 0xFF for i in range(stride * height))
    size = 54 + len(pixels)
    header = b"BM" + struct.pack("<IHHI", size, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {"4x3.bmp": bmp(4, 3), "5x2_padded.bmp": bmp(5, 2), "1x1.bmp": bmp(1, 1), "3x2_32bit.bmp": bmp(3, 2, 32)}
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
