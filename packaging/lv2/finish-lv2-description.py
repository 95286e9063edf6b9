#!/usr/bin/env python3
"""Finishes the Turtle description that JUCE writes into the LV2 bundle.

  finish-lv2-description.py BUNDLE FACTORY_PROGRAMS_XML

- Every parameter's lv2:default becomes its value in factory program 0. An LV2 host sets a new
  instance's parameters (or at least its own view of them) to these defaults, and a new
  Velloran starts on program 0, as it does in every other format; the generic defaults would
  show, and in some hosts play, a crowd of one.
- The preset URIs get two-digit numbers ("preset01" ... "preset32"), so that a host which sorts
  presets by URI lists them in the factory order. LV2 itself gives presets no order.
- Every lv2:minimum, lv2:maximum and lv2:default is a decimal literal ("60.0", not "60" or
  "1e+06"): JUCE prints these numbers with C++'s default stream format, so whole numbers come out
  as Turtle integers, which tools such as lv2lint reject for these properties. The value is
  kept exactly; only its spelling changes.
- The plug-in is also an lv2:SpatialPlugin (JUCE says only lv2:Plugin, so hosts list it under no
  category) and names its licence, the GPL version 3 or later, with doap:license.

Running it twice changes nothing more.
"""

import re
import struct
import sys
import xml.etree.ElementTree as ElementTree
from decimal import Decimal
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


# Turtle's INTEGER, DECIMAL and DOUBLE forms, as the object of one of the range properties.
RANGE_VALUE = re.compile(r"(?P<head>\blv2:(?:minimum|maximum|default)[ \t]+)"
                         r"(?P<number>[+-]?(?:\d+(?:\.\d+)?|\.\d+)(?:[eE][+-]?\d+)?)")


def decimal_literal(number):
    """The same value as a Turtle decimal: "60" -> "60.0", "1e+06" -> "1000000.0",
    "-2.5e-05" -> "-0.000025". A decimal already in that form comes back unchanged."""
    text = format(Decimal(number), "f")
    return text if "." in text else text + ".0"


def write_ranges_as_decimals(ttl):
    text = ttl.read_text(encoding="utf-8")
    text = RANGE_VALUE.sub(lambda m: m.group("head") + decimal_literal(m.group("number")), text)
    ttl.write_text(text, encoding="utf-8")


LICENSE_URI = "http://spdx.org/licenses/GPL-3.0-or-later"
PLUGIN_CLASS = "lv2:SpatialPlugin"


def describe_plugin(dsp_ttl):
    """Adds the plug-in's class and licence beside the "a lv2:Plugin" that JUCE writes on the
    plug-in's own resource (the only "a lv2:Plugin" in dsp.ttl)."""
    text = dsp_ttl.read_text(encoding="utf-8")
    finished = f"\ta lv2:Plugin , {PLUGIN_CLASS} ;\n\tdoap:license <{LICENSE_URI}> ;\n"
    if text.count(finished) == 1:
        return
    text, count = re.subn(r"^\ta lv2:Plugin ;\n", lambda _: finished, text, flags=re.M)
    if count != 1:
        sys.exit(f"{dsp_ttl}: expected one plug-in resource typed 'a lv2:Plugin', found {count}")
    if not re.search(r"^@prefix doap:", text, re.M):
        text = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n" + text
    dsp_ttl.write_text(text, encoding="utf-8")


def number_presets(manifest_ttl):
    text = manifest_ttl.read_text(encoding="utf-8")
    text = re.sub(r":preset(\d+)>", lambda m: f":preset{int(m.group(1)):02d}>", text)
    manifest_ttl.write_text(text, encoding="utf-8")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: finish-lv2-description.py BUNDLE FACTORY_PROGRAMS_XML")
    bundle = Path(sys.argv[1])
    values = program_zero_values(sys.argv[2])
    dsp_ttl = bundle / "dsp.ttl"
    write_ranges_as_decimals(dsp_ttl)
    set_defaults(dsp_ttl, values)
    describe_plugin(dsp_ttl)
    number_presets(bundle / "manifest.ttl")


if __name__ == "__main__":
    main()
