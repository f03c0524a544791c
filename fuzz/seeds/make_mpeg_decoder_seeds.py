#!/usr/bin/env python3
"""Writes the seeds of fuzz_mpeg_decoder into fuzz/corpus/mpeg_decoder/: small
streams of our own encoder in the forms a logo may have (MPEG-2 frame, MPEG-1,
field pictures, intra VLC table 1 with alternate scan, 10-bit DC).
Usage: make_mpeg_decoder_seeds.py BIN_DIR (the folder of insignio-encode)."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 48, 32

FORMS = {
    "frame": {},
    "mpeg1": {"1 for an MPEG-1 stream": "1"},
    "fields": {"1 for field pictures": "1", "progressive_sequence": "0", "progressive_frame": "0",
               "frame_pred_frame_dct for I, P, B": "0 0 0"},
    "vlc1_altscan": {"intra_vlc_format for I, P, B": "1 1 1", "alternate_scan for I, P, B": "1 1 1"},
    "dc10": {"intra_dc_precision": "2"},
}


def parameter_file(changes):
    lines = []
    with open(os.path.join(HERE, "..", "..", "params", "pal.par")) as pal:
        for line in pal.read().splitlines():
            value, _, name = line.partition("  ")
            name = name.strip()
            for key, new in changes.items():
                if name.startswith(key):
                    value = new
            if name.startswith("horizontal_size") or name.startswith("display_horizontal_size"):
                value = str(WIDTH)
            if name.startswith("vertical_size") or name.startswith("display_vertical_size"):
                value = str(HEIGHT)
            if name.startswith("reconstruction files"):
                value = "-"
            lines.append(f"{value}  {name}" if name else value)
    return "\n".join(lines) + "\n"


def main(bin_dir):
    out = os.path.join(HERE, "..", "corpus", "mpeg_decoder")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        pixels = bytes(((x * 5) & 0xFF, (y * 7) & 0xFF, ((x ^ y) * 9) & 0xFF)[c]
                       for y in range(HEIGHT) for x in range(WIDTH) for c in range(3))
        with open(os.path.join(work, "card.ppm"), "wb") as ppm:
            ppm.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + pixels)
        for name, changes in FORMS.items():
            par = os.path.join(work, name + ".par")
            with open(par, "w") as f:
                f.write(parameter_file(changes))
            subprocess.run([os.path.join(bin_dir, "insignio-encode"), par, os.path.join(out, name + ".m2v"), "card",
                            "400000"], cwd=work, check=True, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]))
