#!/usr/bin/env python3
"""packaging/lv2/finish-lv2-description.py on a small bundle written the way JUCE 7.0.5 writes
one: the same prefixes, tabs and number spelling (C++'s default stream format, so "60", "1e+06",
"0.333333"), a continuous, a whole-number and a two-state parameter, the plug-in resource and two
presets. sordi, when installed, reads the result back as Turtle.

    lv2-description-tests.py
"""

import runpy
import shutil
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal
from pathlib import Path
from types import SimpleNamespace

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "packaging" / "lv2" / "finish-lv2-description.py"

finish = SimpleNamespace(**runpy.run_path(str(SCRIPT)))

URI = "https://tollvane.com/plugins/velloran"
XSD = "http://www.w3.org/2001/XMLSchema#"
LV2 = "http://lv2plug.in/ns/lv2core#"

DSP_TTL = f"""@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .
@prefix doap:  <http://usefulinc.com/ns/doap#> .
@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix plug:  <{URI}:> .
@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .
@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .

plug:parPopulation
\ta lv2:Parameter ;
\trdfs:label "Population" ;
\trdfs:range atom:Float ;
\tlv2:default 1 ;
\tlv2:minimum 1 ;
\tlv2:maximum 60 .

plug:parReverbHighCut
\ta lv2:Parameter ;
\trdfs:label "Reverb High Cut" ;
\trdfs:range atom:Float ;
\tlv2:default 1e+06 ;
\tlv2:minimum -2.5e-05 ;
\tlv2:maximum 1e+06 .

plug:parGlobalWet
\ta lv2:Parameter ;
\trdfs:label "Wet" ;
\trdfs:range atom:Float ;
\tlv2:default 0.333333 ;
\tlv2:minimum 0 ;
\tlv2:maximum 1 .

plug:parBassCut
\ta lv2:Parameter ;
\trdfs:label "Bass Cut" ;
\trdfs:range atom:Float ;
\tlv2:default 0 ;
\tlv2:minimum 0 ;
\tlv2:maximum 1\t ;
\tlv2:portProperty lv2:enumeration , lv2:toggled ;
\tlv2:scalePoint [
\t\trdfs:label "Off" ;
\t\trdf:value 0 ;
\t], [
\t\trdfs:label "On" ;
\t\trdf:value 1 ;
\t] .

<{URI}>
\tui:ui <{URI}:UI> ;
\ta lv2:Plugin ;
\tdoap:name "Velloran" ;
\tlv2:port [
\t\ta lv2:InputPort , lv2:ControlPort ;
\t\tlv2:symbol "enabled" ;
\t\tlv2:name "Enabled" ;
\t\tlv2:index 0 ;
\t\tlv2:default 1.0 ;
\t\tlv2:minimum 0.0 ;
\t\tlv2:maximum 1.0 ;
\t] .
"""

MANIFEST_TTL = f"""@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .

<{URI}>
\ta lv2:Plugin ;
\trdfs:seeAlso <dsp.ttl> .

<{URI}:preset1>
\ta pset:Preset .

<{URI}:preset12>
\ta pset:Preset .
"""

# Program 0, normalised as the processor stores it: 50 of 1 to 60 people, Wet at 0.46484375.
PROGRAMS_XML = """<?xml version="1.0" encoding="UTF-8"?>
<presets>
  <program0 currentProgram="0" currentName="First" parPopulation="0.8305084705352783"
            parReverbHighCut="1.0" parGlobalWet="0.46484375" parBassCut="1.0"/>
  <program1 currentProgram="1" currentName="Second" parPopulation="0.0"
            parReverbHighCut="0.0" parGlobalWet="0.0" parBassCut="0.0"/>
</presets>
"""


def run_script(bundle, programs):
    return subprocess.run([sys.executable, str(SCRIPT), str(bundle), str(programs)],
                          capture_output=True, text=True)


def range_objects(ttl_text):
    """(subject block's first line, property, literal) for every range property, in order."""
    found = []
    subject = None
    for line in ttl_text.splitlines():
        if line and not line[0].isspace():
            subject = line
        for match in finish.RANGE_VALUE.finditer(line):
            found.append((subject, match.group("head").split()[0], match.group("number")))
    return found


class BundleFixture(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="velloran-lv2-description-"))
        self.bundle = self.folder / "Velloran.lv2"
        self.bundle.mkdir()
        (self.bundle / "dsp.ttl").write_text(DSP_TTL, encoding="utf-8")
        (self.bundle / "manifest.ttl").write_text(MANIFEST_TTL, encoding="utf-8")
        self.programs = self.folder / "programs.xml"
        self.programs.write_text(PROGRAMS_XML, encoding="utf-8")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def finish_bundle(self):
        result = run_script(self.bundle, self.programs)
        self.assertEqual(result.returncode, 0, result.stderr)
        return (self.bundle / "dsp.ttl").read_text(encoding="utf-8")


class DecimalLiterals(unittest.TestCase):
    def test_each_spelling_becomes_the_same_value_as_a_decimal(self):
        cases = [
            ("60", "60.0"),
            ("-60", "-60.0"),
            ("0", "0.0"),
            ("1e+06", "1000000.0"),
            ("1E3", "1000.0"),
            ("-2.5e-05", "-0.000025"),
            ("0.333333", "0.333333"),
            ("20000.5", "20000.5"),
            ("0.50", "0.50"),
        ]
        for written, expected in cases:
            with self.subTest(written=written):
                self.assertEqual(finish.decimal_literal(written), expected)
                self.assertEqual(Decimal(finish.decimal_literal(written)), Decimal(written))
                self.assertEqual(finish.decimal_literal(expected), expected)


class FinishedDescription(BundleFixture):
    def test_every_range_value_is_a_decimal_of_the_value_written(self):
        before = range_objects(DSP_TTL)
        after = range_objects(self.finish_bundle())
        self.assertEqual([(s, p) for s, p, _ in after], [(s, p) for s, p, _ in before])

        for (subject, prop, old), (_, _, new) in zip(before, after):
            with self.subTest(subject=subject, property=prop):
                self.assertRegex(new, r"^-?\d+\.\d+$")
                if prop != "lv2:default" or not subject.startswith("plug:"):
                    self.assertEqual(Decimal(new), Decimal(old))

    def test_defaults_are_program_zero_on_the_written_range(self):
        text = self.finish_bundle()
        defaults = {s: v for s, p, v in range_objects(text) if p == "lv2:default"}
        self.assertEqual(defaults["plug:parPopulation"], "50.0")
        self.assertEqual(defaults["plug:parReverbHighCut"], "1000000.0")
        self.assertEqual(defaults["plug:parGlobalWet"], "0.46484375")
        self.assertEqual(defaults["plug:parBassCut"], "1.0")
        self.assertEqual(defaults[f"<{URI}>"], "1.0")

    def test_scale_point_values_and_port_indices_stay_as_written(self):
        text = self.finish_bundle()
        self.assertIn("\t\trdf:value 0 ;\n", text)
        self.assertIn("\t\trdf:value 1 ;\n", text)
        self.assertIn("\t\tlv2:index 0 ;\n", text)

    def test_the_plug_in_is_a_spatial_plug_in_under_the_gpl(self):
        text = self.finish_bundle()
        self.assertEqual(text.count("lv2:SpatialPlugin"), 1)
        self.assertEqual(text.count("doap:license"), 1)
        plugin_block = text[text.index(f"<{URI}>\n"):]
        self.assertIn("\ta lv2:Plugin , lv2:SpatialPlugin ;\n", plugin_block)
        self.assertIn(f"\tdoap:license <{finish.LICENSE_URI}> ;\n", plugin_block)

    def test_the_doap_prefix_is_declared_when_missing(self):
        dsp = self.bundle / "dsp.ttl"
        dsp.write_text(DSP_TTL.replace("@prefix doap:  <http://usefulinc.com/ns/doap#> .\n", "")
                              .replace('\tdoap:name "Velloran" ;\n', ""), encoding="utf-8")
        text = self.finish_bundle()
        self.assertEqual(text.count("@prefix doap:"), 1)

    def test_a_second_run_changes_nothing(self):
        self.finish_bundle()
        first = {name: (self.bundle / name).read_bytes() for name in ("dsp.ttl", "manifest.ttl")}
        self.finish_bundle()
        for name, content in first.items():
            with self.subTest(file=name):
                self.assertEqual((self.bundle / name).read_bytes(), content)

    def test_presets_are_numbered_in_two_digits(self):
        self.finish_bundle()
        manifest = (self.bundle / "manifest.ttl").read_text(encoding="utf-8")
        self.assertIn(f"<{URI}:preset01>", manifest)
        self.assertIn(f"<{URI}:preset12>", manifest)
        self.assertNotIn(f"<{URI}:preset1>", manifest)

    @unittest.skipUnless(shutil.which("sordi"), "sordi is not installed")
    def test_turtle_readers_see_decimals_the_class_and_the_licence(self):
        self.finish_bundle()
        result = subprocess.run(["sordi", str(self.bundle / "dsp.ttl")], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        triples = result.stdout.splitlines()

        range_triples = [t for t in triples
                         if any(f"<{LV2}{p}>" in t for p in ("minimum", "maximum", "default"))]
        self.assertEqual(len(range_triples), 15)
        for triple in range_triples:
            with self.subTest(triple=triple):
                self.assertIn(f"^^<{XSD}decimal>", triple)

        self.assertIn(f"<{URI}> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <{LV2}SpatialPlugin> .", triples)
        self.assertIn(f"<{URI}> <http://usefulinc.com/ns/doap#license> <{finish.LICENSE_URI}> .", triples)


class Failures(BundleFixture):
    def test_a_description_without_the_plug_in_resource_is_refused(self):
        dsp = self.bundle / "dsp.ttl"
        dsp.write_text(DSP_TTL.replace("\ta lv2:Plugin ;\n", ""), encoding="utf-8")
        result = run_script(self.bundle, self.programs)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("a lv2:Plugin", result.stderr)

    def test_a_program_parameter_missing_from_the_description_is_refused(self):
        self.programs.write_text(PROGRAMS_XML.replace('parBassCut="1.0"', 'parBassCut="1.0" parSolo="0.0"'),
                                 encoding="utf-8")
        result = run_script(self.bundle, self.programs)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("parSolo", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
