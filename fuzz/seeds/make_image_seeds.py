#!/usr/bin/env python3
"""Writes the seed images of fuzz_image_update into fuzz/corpus/image_update/:
small chunk chains (rooms of a few hundred bytes) with every replaceable kind,
"NCRC" marks, a version text, and the shortest chains."""
import os
import struct
import sys

BOOT, MENU, RADIO = 0x02FD0100, 0x02FD0200, 0x02FD0300
BLOCK, LANG, DB = 0x08F79990, 0x08F78080, 0x03FC0100
OTHER_FIRST, OTHER = 0x01234567, 0x0AF51234  # 0x0A + 0xF5 = 255
NCRC = 0x4E435243


def crc32_mpeg2(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def chunk(chunk_id, room, payload, ncrc=False, version=b""):
    body = bytearray(112)
    if version:
        body[16:16 + len(version)] = version
    body += payload
    data_length = len(body)
    crc = NCRC if ncrc else crc32_mpeg2(body)
    header = struct.pack(">IIII", chunk_id, data_length, room, crc)
    whole = header + body
    if room:
        whole += bytes(room - len(whole))
    return whole


def pattern(n, seed):
    return bytes((i * 7 + seed) & 0xFF for i in range(n))


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    kinds = [BOOT, MENU, RADIO, OTHER, BLOCK, LANG, DB]
    full = chunk(OTHER_FIRST, 0xA0, pattern(8, 1), version=b"V1.02")
    for i, kind in enumerate(kinds):
        full += chunk(kind, 0xA0, pattern(16, i + 2), ncrc=(kind == MENU))
    full += chunk(OTHER, 0, pattern(4, 9))
    write(folder, "every_kind.bin", full)
    write(folder, "two_chunks.bin", chunk(OTHER_FIRST, 0x90, b"", version=b"1") + chunk(BOOT, 0, pattern(8, 3)))
    write(folder, "logo_then_last.bin",
          chunk(OTHER_FIRST, 0x80, b"", ncrc=True) + chunk(BOOT, 0x100, pattern(32, 4)) + chunk(OTHER, 0, b""))
    write(folder, "single_chunk.bin", chunk(OTHER_FIRST, 0, pattern(20, 5), version=b"0123456789abcdef"))


if __name__ == "__main__":
    main(sys.argv[1])
