#!/usr/bin/env bash
# Ardour's own plug-in scanners on the built modules: what Ardour files the plug-in under.
#
#   ardour-scan.sh vst3 BUNDLE VERSION     ardour-vst3-scanner on the .vst3 bundle
#   ardour-scan.sh vst2 MODULE             ardour-vst-scanner on the VST2 .so
set -euo pipefail

kind=${1:?usage: ardour-scan.sh vst3|vst2 PATH [VERSION]}
target=${2:?usage: ardour-scan.sh vst3|vst2 PATH [VERSION]}
version=${3:-}

case "$kind" in
    vst3) scanner_name=ardour-vst3-scanner ;;
    vst2) scanner_name=ardour-vst-scanner ;;
    *)    echo "unknown kind: $kind"; exit 2 ;;
esac

scanner=""
for dir in /usr/lib/ardour*/ /usr/lib/*/ardour*/; do
    if [ -x "$dir$scanner_name" ]; then
        scanner="$dir$scanner_name"
        library_dir="$dir"
    fi
done

if [ -z "$scanner" ]; then
    echo "$scanner_name is missing (tools/install-deps.sh installs Ardour)"
    exit 1
fi

# The scanners use Ardour's private libraries and write their cache under HOME.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

echo "$scanner on $target"
status=0
output=$(HOME="$home" LD_LIBRARY_PATH="$library_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
         timeout 60 "$scanner" -f -v "$target" 2>&1) || status=$?
echo "$output" | sed 's/^/  | /'

failures=0
pass() { echo "  ok: $*"; }
fail() { echo "  FAILED: $*"; failures=$((failures + 1)); }

if [ "$status" -eq 0 ]; then pass "exit status 0"; else fail "exit status $status"; fi

if echo "$output" | grep -qiE "^\[(ERROR|WARNING)\]|error:"; then
    fail "the scanner reported errors or warnings"
else
    pass "no errors or warnings"
fi

expect_attributes()
{
    local element=$1
    shift
    local line
    line=$(echo "$output" | grep -m 1 "<$element " || true)

    if [ -z "$line" ]; then
        fail "no <$element> entry in the scanner's cache"
        return
    fi

    local attribute
    for attribute in "$@"; do
        if [[ "$line" == *" $attribute"* ]]; then pass "$element $attribute"; else fail "$element lacks $attribute"; fi
    done
}

if [ "$kind" = vst3 ]; then
    expect_attributes VST3Info \
        'uid="565354566C726E76656C6C6F72616E00"' 'name="Velloran"' 'vendor="Tollvane"' \
        'category="Fx|Spatial"' "version=\"${version:?the VST3 scan needs the version}\"" 'sdk-version="VST 3.7.2"' \
        'n_inputs="2"' 'n_outputs="2"' 'n_aux_inputs="0"' 'n_aux_outputs="0"' \
        'n_midi_inputs="1"' 'n_midi_outputs="0"'
else
    # 1449947758 is the unique ID 'Vlrn' (0x566C726E) in decimal.
    expect_attributes VST2Info \
        'id="1449947758"' 'name="Velloran"' 'creator="Tollvane"' 'category="Effect"' \
        'n_inputs="2"' 'n_outputs="2"' 'n_midi_inputs="1"' 'n_midi_outputs="0"' \
        'is_instrument="0"' 'can_process_replace="1"' 'has_editor="1"'
fi

if [ "$failures" -gt 0 ]; then
    echo "$scanner_name: $failures check(s) failed"
    exit 1
fi

echo "$scanner_name: all checks passed"
