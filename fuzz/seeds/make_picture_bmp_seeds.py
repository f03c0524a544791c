#!/usr/bin/env python3
"""Writes the hand-made seed bitmaps of fuzz_picture_bmp into
fuzz/corpus/picture_bmp/: tiny 24-bit bitmaps with and without row padding,
a 32-bit one, an 8-bit palette one and a top-down one. The other seeds there
came from ImageMagick:
  convert -size 7x2 xc:white -fill black -draw "point 2,1" -type bilevel BMP3:mono_7x2.bmp
  convert -size 4x4 gradient:red-blue -colors 12 -type palette BMP3:palette4_4x4.bmp
  convert -size 3x3 gradient:red-blue -define bmp:subtype=RGB565 BMP:rgb565_3x3.bmp
  convert -size 2x3 xc:"rgba(255,0,0,0.5)" BMP4:argb32_2x3.bmp
  convert -size 3x2 gradient:green-blue -type truecolor BMP:v5_24_3x2.bmp
(each with -strip); make_picture_library_seeds.sh writes the RLE8 one."""
import os
import struct
import sys


def bmp(width, height, bits=24, palette=b"", top_down=False):
    stride = (width * bits + 31) // 32 * 4
    pixels = bytes(((i * 37) ^ (i >> 3)) & 0xFF for i in range(stride * height))
    if palette:
        pixels = bytes(b % (len(palette) // 4) for b in pixels)
    offset = 54 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    colours = len(palette) // 4
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0, len(pixels),
                       2835, 2835, colours, 0)
    return header + info + palette + pixels


def rle4(width, height):
    """A 4-bit run-length bitmap: per row a run, an absolute run of 3
    (padded), an end of line; one delta; the end of bitmap."""
    palette = b"".join(bytes([v, 255 - v, v // 2, 0]) for v in range(0, 256, 16))
    codes = b""
    for y in range(height):
        codes += bytes([2, 0x12, 0, 3, 0x34, 0x50, 0, 0])
    codes = codes[:-2] + bytes([0, 2, 1, 0, 0, 1])
    offset = 54 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(codes), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 2, len(codes), 2835, 2835, 16, 0)
    return header + info + palette + codes


def main(folder):
    os.makedirs(folder, exist_ok=True)
    grey_palette = b"".join(bytes([v, v, v, 0]) for v in range(0, 256, 64))
    seeds = {"4x3.bmp": bmp(4, 3), "5x2_padded.bmp": bmp(5, 2), "1x1.bmp": bmp(1, 1),
             "3x2_32bit.bmp": bmp(3, 2, 32), "palette8_6x2.bmp": bmp(6, 2, 8, grey_palette),
             "top_down_4x3.bmp": bmp(4, 3, top_down=True), "rle4_7x3.bmp": rle4(7, 3)}
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
