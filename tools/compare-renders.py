#!/usr/bin/env python3
"""Renders the same inputs with two velloran-render programs and compares what they give.

    tools/compare-renders.py OLD_RENDER NEW_RENDER [--jobs N] [--keep DIR]

The inputs are made here: 16-bit, 24-bit and float WAV (and 8-bit and 32-bit integer), mono and
stereo, at 44.1, 48 and 96 kHz, each a length that is no multiple of a block or a stretch. Each is
rendered at block sizes 1, 32, 512, 1000 and 4096, with and without --tail, the program changing
from case to case. Then come files that are odd or broken: a data chunk shorter than its header
says or far longer, a partial last frame, a chunk after the data, RF64, the extensible format, a
sample size the framework does not convert, metadata chunks that claim gigabytes, and files the
renderer must refuse.

For every case both programs must exit alike, print the same on stderr and leave the same bytes
under OUT.wav; OUT.wav exists before each run, so a refused input must leave it as it was. Prints
one line a case that differs and a table; exits with 1 when anything differs.
"""

import argparse
import concurrent.futures
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

BLOCKS = [1, 32, 512, 1000, 4096]
TAILS = [None, "0.3"]
PROGRAMS = ["0", "7", "19", "31", None]   # None: the program a new processor plays
FORMATS = [("16-bit", 1, 16), ("24-bit", 1, 24), ("float", 3, 32)]
EXTRA_FORMATS = [("8-bit", 1, 8), ("32-bit", 1, 32)]
RATES = [44100, 48000, 96000]
SECONDS = 0.4
ODD_FRAMES = 333
EXISTING_OUTPUT = b"an older render\n"


def signal(frames, channels, rate, seed):
    """A voice-like test signal: a gliding tone with harmonics and some noise, per channel."""
    rng = random.Random(seed)
    out = []
    for i in range(frames):
        t = i / rate
        f = 180.0 + 60.0 * math.sin(2 * math.pi * 0.7 * t)
        phase = 2 * math.pi * f * t
        base = 0.35 * math.sin(phase) + 0.15 * math.sin(2 * phase) + 0.08 * math.sin(3 * phase)
        for c in range(channels):
            out.append(max(-1.0, min(1.0, base * (1.0 - 0.3 * c) + 0.05 * (rng.random() * 2 - 1))))
    # Full scale on both sides once, where integer formats clip.
    if out:
        out[0] = 1.0
        out[-1] = -1.0
    return out


def sample_bytes(samples, tag, bits):
    if tag == 3:
        return struct.pack("<%df" % len(samples), *samples)
    if bits == 8:
        return bytes(max(0, min(255, int(round(s * 127.0)) + 128)) for s in samples)
    scale = (1 << (bits - 1)) - 1
    ints = [max(-scale - 1, min(scale, int(round(s * scale)))) for s in samples]
    if bits == 16:
        return struct.pack("<%dh" % len(ints), *ints)
    if bits == 24:
        return b"".join(struct.pack("<i", v)[:3] for v in ints)
    return struct.pack("<%di" % len(ints), *ints)


def fmt_chunk(tag, channels, rate, bits, extensible=False):
    block_align = channels * bits // 8
    if not extensible:
        body = struct.pack("<HHIIHH", tag, channels, rate, rate * block_align, block_align, bits)
    else:
        guid_tail = b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
        mask = 4 if channels == 1 else 3
        body = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * block_align, block_align, bits, 22, bits, mask)
        body += struct.pack("<H", tag) + guid_tail
    return b"fmt " + struct.pack("<I", len(body)) + body


def riff(chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def data_chunk(payload, claimed=None):
    size = len(payload) if claimed is None else claimed
    return b"data" + struct.pack("<I", size & 0xFFFFFFFF) + payload + (b"\x00" if len(payload) % 2 else b"")


def wav(tag, channels, rate, bits, samples):
    return riff([fmt_chunk(tag, channels, rate, bits), data_chunk(sample_bytes(samples, tag, bits))])


def rf64(tag, channels, rate, bits, samples):
    payload = sample_bytes(samples, tag, bits)
    fmt = fmt_chunk(tag, channels, rate, bits)
    frames = len(samples) // channels
    ds64_body = struct.pack("<QQQI", 4 + 36 + len(fmt) + 8 + len(payload), len(payload), frames, 0)
    ds64 = b"ds64" + struct.pack("<I", len(ds64_body)) + ds64_body
    return b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + ds64 + fmt + b"data" + struct.pack("<I", 0xFFFFFFFF) + payload


def regular_inputs():
    for name, tag, bits in FORMATS + EXTRA_FORMATS:
        extra = (name, tag, bits) in EXTRA_FORMATS
        for channels in (1, 2):
            for rate in ([48000] if extra else RATES):
                frames = int(rate * SECONDS) + ODD_FRAMES
                label = "%s %s %g kHz" % (name, "mono" if channels == 1 else "stereo", rate / 1000)
                yield label, wav(tag, channels, rate, bits, signal(frames, channels, rate, channels * rate + bits))


def odd_inputs():
    """Files that are odd or broken, each with whether it should render."""
    rate = 48000
    frames = 20000
    stereo16 = sample_bytes(signal(frames, 2, rate, 1), 1, 16)
    mono24 = sample_bytes(signal(frames, 1, rate, 2), 1, 24)
    stereo24 = sample_bytes(signal(frames, 2, rate, 3), 1, 24)
    fmt16 = fmt_chunk(1, 2, rate, 16)

    yield "data shorter than its header says (16-bit stereo)", riff([fmt16, data_chunk(stereo16[: len(stereo16) // 2], len(stereo16))])
    yield "data chunk claims 4 GB (24-bit mono)", riff([fmt_chunk(1, 1, rate, 24), data_chunk(mono24, 0xFFFFFFF0)])
    yield "file cut inside the data (24-bit stereo)", wav(1, 2, rate, 24, signal(frames, 2, rate, 3))[: 44 + 3 * 6 * 1000 + 5]
    yield "partial last frame (24-bit stereo)", riff([fmt_chunk(1, 2, rate, 24), data_chunk(stereo24 + b"\x01\x02\x03\x04")])
    yield "a chunk after the data", riff([fmt16, data_chunk(stereo16), b"LIST" + struct.pack("<I", 12) + b"INFOICMT\x00\x00\x00\x00"])
    yield "a chunk before the format", riff([b"junk" + struct.pack("<I", 5) + b"abcde\x00", fmt16, data_chunk(stereo16)])
    yield "no frames", riff([fmt16, data_chunk(b"")])
    yield "RF64 (16-bit stereo)", rf64(1, 2, rate, 16, signal(frames, 2, rate, 4))
    yield "extensible format, 24-bit mono", riff([fmt_chunk(1, 1, rate, 24, extensible=True), data_chunk(mono24)])
    yield "extensible format, float stereo", riff([fmt_chunk(3, 2, rate, 32, extensible=True),
                                                   data_chunk(sample_bytes(signal(frames, 2, rate, 5), 3, 32))])
    odd = fmt_chunk(1, 2, rate, 16)
    odd = odd[:22] + struct.pack("<H", 12) + odd[24:]   # 12 bits a sample in 2-byte frames... as declared
    yield "12 bits a sample", riff([odd, data_chunk(stereo16)])
    huge = 0xFFFFFFF0
    yield "a sampler chunk after the data claims 4 GB", riff([fmt16, data_chunk(stereo16), b"smpl" + struct.pack("<I", huge) + b"\x00" * 60])
    yield "a broadcast chunk before the data claims 4 GB", riff([fmt16, b"bext" + struct.pack("<I", huge) + b"\x00" * 600, data_chunk(stereo16)])
    yield "a cue chunk cut short at the end", riff([fmt16, data_chunk(stereo16), b"cue " + struct.pack("<I", 100) + b"\x00" * 28])
    yield "an instrument chunk claims 4 GB after an empty chunk", riff([fmt16, data_chunk(stereo16), b"junk" + struct.pack("<I", 0),
                                                                       b"inst" + struct.pack("<I", huge) + b"\x00" * 7])
    ixml = b"<BWFXML>\xfc\xfc\xfc<\xfc<\xfc\xfc"
    yield "an iXML chunk that is not UTF-8", riff([fmt16, b"iXML" + struct.pack("<I", len(ixml)) + ixml, data_chunk(stereo16)])
    info = b"INFO" + b"INAM" + struct.pack("<I", 6) + b"Voice\x00" + b"ICMT" + struct.pack("<I", 4) + b"abc\x00"
    yield "a LIST chunk of text before the data", riff([fmt16, b"LIST" + struct.pack("<I", len(info)) + info, data_chunk(stereo16)])
    yield "an empty LIST chunk before the data", riff([fmt16, b"LIST" + struct.pack("<I", 0), data_chunk(stereo16)])
    rf = rf64(1, 2, rate, 16, signal(frames, 2, rate, 6))
    yield "RF64, a sampler chunk after the data claims 4 GB", rf + b"smpl" + struct.pack("<I", huge) + b"\x00" * 60
    yield "not a WAV file", b"This is not audio at all.\n" * 10
    yield "an empty file", b""
    yield "a RIFF header alone", b"RIFF\x04\x00\x00\x00WAVE"
    yield "four channels", riff([fmt_chunk(1, 4, rate, 16), data_chunk(stereo16)])
    yield "sample rate 0", riff([fmt_chunk(1, 2, 0, 16), data_chunk(stereo16)])
    yield "sample rate 4000 Hz", riff([fmt_chunk(1, 2, 4000, 16), data_chunk(stereo16)])
    yield "sample rate 384 kHz", riff([fmt_chunk(1, 2, 384000, 16), data_chunk(stereo16)])


def run(render, args, out):
    with open(out, "wb") as f:
        f.write(EXISTING_OUTPUT)
    result = subprocess.run([render] + args + [out], capture_output=True)
    with open(out, "rb") as f:
        written = f.read()
    os.remove(out)
    return result.returncode, result.stderr.replace(out.encode(), b"OUT.wav"), written


def compare(case):
    old, new, work, index, label, input_path, args = case
    results = [run(render, args + [input_path], os.path.join(work, "out-%d-%s.wav" % (index, side)))
               for side, render in (("old", old), ("new", new))]
    (old_code, old_err, old_out), (new_code, new_err, new_out) = results
    problems = []
    if old_code != new_code:
        problems.append("exit %d, was %d" % (new_code, old_code))
    if old_err != new_err:
        problems.append("stderr %r, was %r" % (new_err.decode(errors="replace"), old_err.decode(errors="replace")))
    if old_out != new_out:
        problems.append("output differs (%d bytes, was %d)" % (len(new_out), len(old_out)))
    return label, args, old_code, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--keep", help="make the inputs in this folder and keep them")
    options = parser.parse_args()

    work = options.keep or tempfile.mkdtemp(prefix="velloran-compare-")
    os.makedirs(work, exist_ok=True)
    cases = []
    labels = []

    def add_input(label, data):
        path = os.path.join(work, "in-%d.wav" % len(labels))
        with open(path, "wb") as f:
            f.write(data)
        labels.append(label)
        return path

    n = 0
    for label, data in regular_inputs():
        path = add_input(label, data)
        for block in BLOCKS:
            for tail in TAILS:
                args = ["--block", str(block)]
                program = PROGRAMS[n % len(PROGRAMS)]
                if program is not None:
                    args += ["--program", program]
                if tail is not None:
                    args += ["--tail", tail]
                if n % 7 == 3:
                    args += ["--bits", "16" if n % 2 else "24"]
                cases.append((options.old, options.new, work, n, label, path, args))
                n += 1

    for label, data in odd_inputs():
        path = add_input(label, data)
        for block in (1000, 512):
            cases.append((options.old, options.new, work, n, label, path, ["--program", "0", "--block", str(block), "--tail", "0.1"]))
            n += 1

    table = {}
    differences = 0
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        for label, args, code, problems in pool.map(compare, cases):
            row = table.setdefault(label, [0, 0, 0])
            row[0] += 1
            row[1] += 0 if problems else 1
            row[2] += 1 if code != 0 else 0
            if problems:
                differences += 1
                print("DIFFERS: %s %s: %s" % (label, " ".join(args), "; ".join(problems)))

    print("%-52s %6s %10s %8s" % ("input", "runs", "identical", "refused"))
    for label in labels:
        runs, same, refused = table[label]
        print("%-52s %6d %10d %8d" % (label, runs, same, refused))
    print("%d cases, %d differ" % (len(cases), differences))

    if not options.keep:
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))
        os.rmdir(work)

    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
