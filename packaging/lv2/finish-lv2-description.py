#!/usr/bin/env python3
"""Finishes the Turtle description that JUCE writes into the LV2 bundle.

  finish-lv2-description.py BUNDLE FACTORY_PROGRAMS_XML

- Every parameter's lv2:default becomes its value in factory program 0. An LV2 host sets a new
  instance's parameters (or at least its own view of them) to these defaults, and a new
  Velloran starts on program 0, as it does in every other format; the generic defaults would
  show, and in some hosts play, a crowd of one.
- The preset URIs get two-digit numbers ("preset01" ... "preset32"), so that a host which sorts
  presets by URI lists them in the factory order. LV2 itself gives presets no order.

Running it twice changes nothing more.
"""

import re
import struct
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path


def program_zero_values(programs_xml):
    root = ElementTree.parse(programs_xml).getroot()
    entries = list(root)
    if not entries:
        sys.exit(f"no programs in {programs_xml}")
    return {name: float(value) for name, value in entries[0].attrib.items()
            if name not in ("currentProgram", "currentName")}


def as_float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def shortest_text(normalised, minimum, maximum):
    """The shortest decimal plain value that a plug-in reads back as the same normalised
    single-precision value: "50" rather than "49.9999988" for 0.8333333134651184 of 0 to 60."""
    target = as_float32(normalised)
    plain = minimum + normalised * (maximum - minimum)
    for decimals in range(0, 18):
        text = f"{plain:.{decimals}f}"
        if as_float32((float(text) - minimum) / (maximum - minimum)) == target:
            break
    return text if "." in text else text + ".0"


def set_defaults(dsp_ttl, values):
    text = dsp_ttl.read_text(encoding="utf-8")
    block = re.compile(r"^plug:(?P<id>\w+)\n\ta lv2:Parameter ;\n(?P<body>.*?)(?=^\S|\Z)", re.M | re.S)
    changed = set()

    def rewrite(match):
        parameter = match.group("id")
        body = match.group("body")
        if parameter not in values:
            return match.group(0)
        minimum = float(re.search(r"lv2:minimum (\S+)", body).group(1))
        maximum = float(re.search(r"lv2:maximum ([^\s;.]+(?:\.\d+)?)", body).group(1))
        default = shortest_text(values[parameter], minimum, maximum)
        body, count = re.subn(r"lv2:default \S+ ;", f"lv2:default {default} ;", body, count=1)
        if count != 1:
            sys.exit(f"{dsp_ttl}: no lv2:default for {parameter}")
        changed.add(parameter)
        return f"plug:{parameter}\n\ta lv2:Parameter ;\n{body}"

    text = block.sub(rewrite, text)
    missing = sorted(set(values) - changed)
    if missing:
        sys.exit(f"{dsp_ttl}: parameters not described: {', '.join(missing[:5])}")
    dsp_ttl.write_text(text, encoding="utf-8")
    return len(changed)


def number_presets(manifest_ttl):
    text = manifest_ttl.read_text(encoding="utf-8")
    text = re.sub(r":preset(\d+)>", lambda m: f":preset{int(m.group(1)):02d}>", text)
    manifest_ttl.write_text(text, encoding="utf-8")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: finish-lv2-description.py BUNDLE FACTORY_PROGRAMS_XML")
    bundle = Path(sys.argv[1])
    values = program_zero_values(sys.argv[2])
    set_defaults(bundle / "dsp.ttl", values)
    number_presets(bundle / "manifest.ttl")


if __name__ == "__main__":
    main()
