#!/usr/bin/env bash
# The LV2 bundle in LV2 tools that are not ours.
#
#   lv2-checks.sh lv2info      BUNDLE VERSION
#                                       lilv lists the plug-in: URI, name, author, ports, presets,
#                                       and the Turtle (read with sord) declares the 496 parameters
#                                       and the project's version
#   lv2-checks.sh lv2_validate BUNDLE   sord_validate against the LV2 definitions installed by lv2-dev;
#                                       fails on any error that is not a known one of JUCE 7.0.5's
#                                       Turtle generator
#   lv2-checks.sh jalv         BUNDLE   jalv runs the plug-in on a dummy JACK server, with a tone
#                                       going in and its output recorded
#   lv2-checks.sh jalv_new_instance BUNDLE
#                                       jalv's GTK host (under Xvfb) hears a new instance report
#                                       factory program 0's values
set -euo pipefail

check=${1:?usage: lv2-checks.sh lv2info|lv2_validate|jalv|jalv_new_instance BUNDLE}
bundle=$(cd "${2:?usage: lv2-checks.sh lv2info|lv2_validate|jalv|jalv_new_instance BUNDLE}" && pwd)
version=${3:-}
uri="https://tollvane.com/plugins/velloran"

failures=0
work_dir=$(mktemp -d)
cleanup_steps=()

# Stops a process this script started: politely, then for good.
stop_process()
{
    local pid=$1
    kill "$pid" 2> /dev/null || return 0
    for _ in $(seq 20); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
}

cleanup()
{
    local i
    for ((i = ${#cleanup_steps[@]} - 1; i >= 0; i--)); do
        eval "${cleanup_steps[$i]}" || true
    done
    rm -rf "$work_dir"
}
trap cleanup EXIT

pass() { echo "  ok: $*"; }
fail() { echo "  FAILED: $*"; failures=$((failures + 1)); }

expect_equal()
{
    local what=$1 actual=$2 expected=$3
    if [ "$actual" == "$expected" ]; then pass "$what: $actual"; else fail "$what: got '$actual', expected '$expected'"; fi
}

require_tool()
{
    command -v "$1" > /dev/null || { echo "$1 is missing (tools/install-deps.sh installs it)"; exit 1; }
}

# The plug-in's parameter IDs: 16 globals, then eight for each of 60 people.
expected_parameter_ids()
{
    local id person
    for id in parPopulation parPersonSelected parGlobalWet parGlobalDry parRandLower parRandUpper \
              parSolo parAxis parAllpassSpread parPitchAll parReverbWet parReverbSize \
              parReverbHighCut parReverbLowCut parActive parBassCut; do
        echo "$id"
    done
    for person in $(seq 0 59); do
        for id in parPitchShift parPitchModGain parPitchModSpeed parDelayTime \
                  parDelayModGain parDelayModSpeed parPan parGain; do
            echo "P${person}_$id"
        done
    done
}

check_lv2info()
{
    require_tool lv2ls
    require_tool lv2info
    require_tool sordi

    LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"
    export LV2_PATH
    echo "lilv (lv2ls, lv2info) on $bundle"

    if lv2ls 2> /dev/null | grep -qx "$uri"; then pass "lv2ls lists $uri"; else fail "lv2ls does not list $uri"; fi

    local info="$work_dir/lv2info.txt"
    lv2info "$uri" > "$info" 2> "$work_dir/lv2info.err" || fail "lv2info exited with an error"

    field() { sed -n "s/^[[:space:]]*$1:[[:space:]]*//p" "$info" | head -n 1; }
    count() { grep -c "$1" "$info" || true; }

    expect_equal "URI" "$(head -n 1 "$info")" "$uri"
    expect_equal "name" "$(field Name)" "Velloran"
    expect_equal "class" "$(field Class | head -n 1)" "Spatial Plugin"
    expect_equal "author" "$(field Author)" "Tollvane"
    expect_equal "author e-mail" "$(field "Author Email")" "mailto:support@tollvane.com"
    expect_equal "binary" "$(field Binary | head -n 1)" "file://${bundle// /%20}/libVelloran.so"
    expect_equal "audio ports" "$(count 'lv2core#AudioPort')" "4"
    expect_equal "atom (event) ports" "$(count 'atom#AtomPort')" "2"

    # JUCE 7.0.5's LV2 wrapper publishes the plug-in's parameters as patch:writable properties
    # set through the atom port, not as control ports; its only control ports are latency,
    # free-wheeling and enabled (the host's bypass).
    local control_ports
    control_ports=$(awk '/^[[:space:]]*Port [0-9]+:/ { port = 1; next } port && /lv2core#ControlPort/ { n++ } END { print n + 0 }' "$info")
    expect_equal "control ports" "$control_ports" "3"
    for symbol in latency freeWheeling enabled; do
        if grep -q "Symbol:[[:space:]]*$symbol\$" "$info"; then pass "control port '$symbol'"; else fail "no control port '$symbol'"; fi
    done

    # The parameters, read from the Turtle with sord (lilv 0.24 does not print them).
    local writable="$work_dir/writable.txt" expected="$work_dir/expected.txt"
    sordi "$bundle/dsp.ttl" 2> /dev/null \
        | grep "^<$uri> <http://lv2plug.in/ns/ext/patch#writable> " \
        | sed "s|.*<$uri:\(.*\)> \.\$|\1|" | sort > "$writable"
    expected_parameter_ids | sort > "$expected"
    expect_equal "patch:writable parameters" "$(wc -l < "$writable")" "496"
    if diff -q "$writable" "$expected" > /dev/null; then pass "parameter IDs are the plug-in's 496 IDs"; else fail "parameter IDs differ: $(diff "$writable" "$expected" | head -n 5 | tr '\n' ' ')"; fi

    local labelled
    labelled=$(sordi "$bundle/dsp.ttl" 2> /dev/null \
        | grep -c "^<$uri:[^>]*> <http://www.w3.org/2000/01/rdf-schema#label> " || true)
    expect_equal "labelled parameters" "$labelled" "496"

    # LV2 versions have no major number: JUCE writes the second and third numbers of the version
    # as lv2:minorVersion and lv2:microVersion, and the whole text as the doap:revision.
    local triples="$work_dir/dsp.nt"
    sordi "$bundle/dsp.ttl" > "$triples" 2> /dev/null
    local major minor micro
    IFS=. read -r major minor micro <<< "${version:?lv2info needs the version}"
    version_number() { sed -n "s|^<$uri> <http://lv2plug.in/ns/lv2core#$1> \"\([0-9]*\)\".*|\1|p" "$triples"; }
    expect_equal "lv2:minorVersion" "$(version_number minorVersion)" "$minor"
    expect_equal "lv2:microVersion" "$(version_number microVersion)" "$micro"
    expect_equal "doap:revision" "$(sed -n 's|.*<http://usefulinc.com/ns/doap#revision> "\(.*\)" \.$|\1|p' "$triples")" "$version"

    expect_equal "doap:license" "$(sed -n "s|^<$uri> <http://usefulinc.com/ns/doap#license> <\(.*\)> \.\$|\1|p" "$triples")" \
        "http://spdx.org/licenses/GPL-3.0-or-later"

    # Ranges and defaults are decimals, whatever spelling JUCE printed them with: lv2lint, among
    # others, refuses an integer maximum.
    local ranges not_decimal
    ranges=$(grep -cE "<http://lv2plug.in/ns/lv2core#(minimum|maximum|default)> " "$triples" || true)
    not_decimal=$(grep -E "<http://lv2plug.in/ns/lv2core#(minimum|maximum|default)> " "$triples" \
        | grep -v '"^^<http://www.w3.org/2001/XMLSchema#decimal> \.$' | head -n 3 | tr '\n' ' ' || true)
    expect_equal "ranges and defaults (three for each parameter and two ports)" "$ranges" "$((496 * 3 + 6))"
    expect_equal "ranges and defaults that are not decimals" "$not_decimal" ""

    local presets
    presets=$(sordi "$bundle/manifest.ttl" 2> /dev/null | grep -c "<http://lv2plug.in/ns/ext/presets#Preset>" || true)
    expect_equal "presets in the manifest" "$presets" "32"
    expect_equal "presets lilv lists" "$(awk '/^[[:space:]]*Presets:/ { on = 1; next } on && length ($0) == 0 { on = 0 } on { n++ } END { print n + 0 }' "$info")" "32"
}

check_lv2_validate()
{
    require_tool lv2_validate
    require_tool sord_validate

    echo "lv2_validate (sord_validate with the installed LV2 definitions) on $bundle"
    local report="$work_dir/validate.txt"
    lv2_validate "$bundle"/*.ttl > "$report" 2>&1 || true
    if grep -qE "^Found [0-9]+ errors among [0-9]+ files" "$report"; then
        grep -E "^Found [0-9]+ errors" "$report" | sed 's/^/  /'
    else
        fail "sord_validate did not finish its report"
        cat "$report"
    fi

    # One line per finding: message|subject|predicate|object.
    local findings="$work_dir/findings.txt"
    awk '
        function flush() { if (message != "") print message "|" details[1] "|" details[2] "|" details[3]; message = "" }
        /^(error|warning): / { flush(); message = $0; n = 0; delete details; next }
        /^[[:space:]]*$/ { next }
        /^[[:space:]]+/ && message != "" { sub (/^[[:space:]]+/, ""); details[++n] = $0; next }
        { flush() }
        END { flush() }
    ' "$report" > "$findings"

    # Findings that come from JUCE 7.0.5's Turtle generator itself, whatever the plug-in's settings.
    local known=(
        "^error: Subject not in domain <http://usefulinc.com/ns/doap#Project>\|$uri\|http://usefulinc.com/ns/doap#(maintainer|release)\|"
        "^error: Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>\|$uri:UI\|http://lv2plug.in/ns/lv2core#extensionData\|http://lv2plug.in/ns/extensions/ui#noUserResize$"
        "^error: Object not in range <http://lv2plug.in/ns/lv2core#Feature>\|$uri:UI\|http://lv2plug.in/ns/lv2core#optionalFeature\|http://lv2plug.in/ns/ext/options#interface$"
        "^error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port>\|$uri:parBassCut\|http://lv2plug.in/ns/lv2core#portProperty\|http://lv2plug.in/ns/lv2core#(toggled|enumeration)$"
        "^error: Use of undefined property\|[^|]*\|$uri:Program\|[0-9]+$"
        "^error: Property <$uri:Program> has no label\|"
    )
    local reasons=(
        "the plug-in is not declared a doap:Project, which the validator wants for doap:maintainer and doap:release"
        "ui.ttl lists the feature ui:noUserResize as extension data"
        "ui.ttl lists the extension data opts:interface as an optional feature"
        "a two-state parameter (Bass Cut) gets lv2:portProperty, which applies to ports only"
        "each preset's state uses the property <URI:Program>, which is never declared"
        "each preset's state uses the property <URI:Program>, which is never labelled"
    )

    local counts=()
    local i line matched unexplained=0
    for i in "${!known[@]}"; do counts[i]=0; done

    while IFS= read -r line; do
        matched=""
        for i in "${!known[@]}"; do
            if [[ "$line" =~ ${known[$i]} ]]; then
                counts[i]=$((counts[i] + 1))
                matched=1
                break
            fi
        done

        if [ -z "$matched" ]; then
            if [[ "$line" == warning:* ]]; then
                echo "  note: $line"
            else
                fail "not explained by JUCE's generator: $line"
                unexplained=$((unexplained + 1))
            fi
        fi
    done < "$findings"

    echo "  Errors from JUCE 7.0.5's Turtle generator:"
    for i in "${!known[@]}"; do
        [ "${counts[$i]}" -gt 0 ] && echo "    ${counts[$i]} x ${reasons[$i]}"
    done

    if [ "$unexplained" -eq 0 ]; then pass "no error comes from the plug-in's own configuration"; fi
}

# A private JACK server with the dummy backend, stopped when the script ends.
start_dummy_jack()
{
    LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"
    export LV2_PATH
    export JACK_DEFAULT_SERVER="velloran-hosts-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    export JACK_NO_START_SERVER=1

    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work_dir/jackd.log" 2>&1 &
    local jackd_pid=$!
    cleanup_steps+=("stop_process $jackd_pid")

    if jack_wait -w -t 10 > /dev/null 2>&1; then
        pass "jackd runs the dummy backend ($JACK_DEFAULT_SERVER)"
    else
        fail "jackd did not start"
        cat "$work_dir/jackd.log"
        return 1
    fi
}

check_jalv()
{
    require_tool jackd
    require_tool jack_wait
    require_tool jack_lsp
    require_tool jack_connect
    require_tool jack_metro
    require_tool jack_rec
    require_tool jalv
    require_tool sox

    echo "jalv on a dummy JACK server (48000 Hz, 512 frames)"
    start_dummy_jack || return

    local client="velloran"
    mkfifo "$work_dir/jalv.in"
    jalv -n "$client" -x "$uri" < "$work_dir/jalv.in" > "$work_dir/jalv.log" 2>&1 &
    local jalv_pid=$!
    exec 4> "$work_dir/jalv.in"
    cleanup_steps+=("exec 4>&-; stop_process $jalv_pid")

    local tries=0
    until jack_lsp 2> /dev/null | grep -q "^$client:audio_out_2\$"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$jalv_pid" 2> /dev/null; then
            fail "jalv did not put the plug-in on the JACK graph"
            cat "$work_dir/jalv.log"
            return
        fi
        sleep 0.1
    done

    local ports
    ports=$(jack_lsp 2> /dev/null | grep "^$client:" | sort | tr '\n' ' ')
    expect_equal "plug-in ports on the graph" "$ports" "$client:audio_in_1 $client:audio_in_2 $client:audio_out_1 $client:audio_out_2 $client:in "

    # A click track into both inputs; a second of both outputs recorded.
    jack_metro -n metro -b 240 -f 440 -A 0.5 -D 40 > /dev/null 2>&1 4>&- &
    local metro_pid=$!
    cleanup_steps+=("stop_process $metro_pid")

    tries=0
    until jack_lsp 2> /dev/null | grep -q "^metro:"; do
        tries=$((tries + 1)); [ "$tries" -gt 50 ] && break; sleep 0.1
    done

    local metro_port
    metro_port=$(jack_lsp 2> /dev/null | grep "^metro:" | head -n 1)
    if jack_connect "$metro_port" "$client:audio_in_1" && jack_connect "$metro_port" "$client:audio_in_2"; then
        pass "tone connected to the plug-in's inputs"
    else
        fail "could not connect the tone"
    fi

    timeout 20 jack_rec -f "$work_dir/out.wav" -d 1 -b 16 "$client:audio_out_1" "$client:audio_out_2" \
        > "$work_dir/rec.log" 2>&1 4>&- || fail "jack_rec could not record the plug-in's outputs"

    # jalv's console: list the parameters, then end of input makes it quit.
    echo "controls" >&4
    sleep 1
    exec 4>&-
    local jalv_status=0
    for _ in $(seq 100); do
        kill -0 "$jalv_pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -0 "$jalv_pid" 2> /dev/null && fail "jalv did not quit at the end of its input"
    wait "$jalv_pid" || jalv_status=$?
    expect_equal "jalv exit status" "$jalv_status" "0"
    [ "$jalv_status" -eq 0 ] || grep -v " = " "$work_dir/jalv.log" | tail -n 15

    expect_equal "parameters jalv lists" "$(grep -c "^\(> \)\?velloran_.* = " "$work_dir/jalv.log" || true)" "496"

    expect_equal "sample rate jalv runs at" "$(sed -n 's/^Sample rate:[[:space:]]*//p' "$work_dir/jalv.log")" "48000 Hz"

    local peak
    peak=$(sox "$work_dir/out.wav" -n stat 2>&1 | sed -n 's/^Maximum amplitude:[[:space:]]*//p')
    echo "  recorded output peak: ${peak:-none}"
    if [ -n "$peak" ] && awk "BEGIN { exit !($peak > 0.001) }"; then pass "the plug-in's output is not silent"; else fail "the plug-in's output is silent"; fi
}

# A new instance as jalv's GTK host sees it (under a private Xvfb when there is no display):
# the plug-in tells the host the values of factory program 0, which it plays. jalv's console
# host cannot show this: without an interface it never reads what a plug-in reports.
check_jalv_new_instance()
{
    require_tool jackd
    require_tool jack_wait
    require_tool jalv.gtk3

    echo "jalv.gtk3 with its generic interface, on a dummy JACK server"
    start_dummy_jack || return

    local log="$work_dir/jalv-gtk.log"
    bash "$(dirname "$0")/run-with-display.sh" jalv.gtk3 --generic-ui --dump --jack-name velloran-new -x "$uri" > "$log" 2>&1 &
    local jalv_pid=$!
    cleanup_steps+=("stop_process $jalv_pid")

    # What the plug-in reports, as "property value" lines.
    reported()
    {
        awk '/patch:property <.*velloran:/ { sub(/.*velloran:/, ""); sub(/>.*/, ""); property = $0 }
             /patch:value/ && property != "" { value = $0; sub(/^[^"]*"/, "", value); sub(/".*/, "", value);
                                               print property, value; property = "" }' "$log"
    }

    # jalv 1.6.6 gives the plug-in's output port JACK's MIDI buffer size (32768 bytes) although
    # the description asks for 43904 (rsz:minimumSize), so the last of 496 reports sent in one
    # block does not fit: 495 arrive.
    local tries=0
    until [ "$(reported | sort -u -k1,1 | wc -l)" -ge 495 ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 600 ] || ! kill -0 "$jalv_pid" 2> /dev/null; then
            break
        fi
        sleep 0.1
    done

    local count
    count=$(reported | sort -u -k1,1 | wc -l)
    if [ "$count" -ge 495 ]; then
        pass "parameters the new instance reports: $count"
    else
        fail "the new instance reports only $count parameters"
        grep -v "^\s*$" "$log" | grep -v "patch:\|^\[\]\|^## Plugin" | tail -n 20
    fi

    # Every report agrees with the description's default, which is program 0's value.
    local defaults="$work_dir/defaults.txt"
    awk '/^plug:/ { id = substr($1, 6) } /lv2:default/ && id != "" { print id, $2; id = "" }' "$bundle/dsp.ttl" > "$defaults"
    local disagreeing
    disagreeing=$(reported | sort -u -k1,1 | awk 'NR == FNR { d[$1] = $2; next }
                   !($1 in d) || ($2 - d[$1] > 1e-6 || d[$1] - $2 > 1e-6) { print $1 "=" $2 }' "$defaults" - | head -n 5 | tr '\n' ' ')
    expect_equal "reports that differ from program 0" "$disagreeing" ""

    local shown
    shown=$(reported | grep -E "^(parPopulation|parPersonSelected|parGlobalWet|P0_parPitchShift) " | sort -u -k1,1 | tr '\n' ' ')
    expect_equal "program 0's values the new instance reports" "$shown" \
        "P0_parPitchShift 0.77739727 parGlobalWet 0.46484375 parPersonSelected 2.0 parPopulation 50.0 "
}

case "$check" in
    lv2info)      check_lv2info ;;
    lv2_validate) check_lv2_validate ;;
    jalv)         check_jalv ;;
    jalv_new_instance) check_jalv_new_instance ;;
    *)            echo "unknown check: $check"; exit 2 ;;
esac

if [ "$failures" -gt 0 ]; then
    echo "$check: $failures check(s) failed"
    exit 1
fi

echo "$check: all checks passed"
