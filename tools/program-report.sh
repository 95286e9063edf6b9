#!/usr/bin/env bash
# Renders a spoken reference phrase through each of the 32 factory programs and writes
# BUILD_DIR/program-report/: README.md (the measurements), one spectrogram PNG per program
# and the rendered audio as FLAC.
#
#     bash tools/program-report.sh [BUILD_DIR]        (make program-report)
#
# Needs espeak-ng and sox (tools/install-deps.sh), and velloran-render and
# velloran-program-measure built in BUILD_DIR/bin.
set -euo pipefail

build_dir="${1:-build}"
render="$build_dir/bin/velloran-render"
measure="$build_dir/bin/velloran-program-measure"
report="$build_dir/program-report"
text="${VELLORAN_REPORT_TEXT:-Many voices rise together. One voice becomes a crowd.}"
tail_seconds="${VELLORAN_REPORT_TAIL:-8}"

for tool in espeak-ng sox; do
    if ! command -v "$tool" > /dev/null; then
        echo "program-report: $tool is missing (run: make deps)" >&2
        exit 1
    fi
done

for binary in "$render" "$measure"; do
    if [ ! -x "$binary" ]; then
        echo "program-report: $binary is not built (run: make build)" >&2
        exit 1
    fi
done

rm -rf "$report"
mkdir -p "$report/audio" "$report/spectrograms"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The reference voice: the phrase spoken at 48 kHz on both channels, peaking at -12 dBFS.
espeak-ng -v en-us -s 140 -w "$work/voice-raw.wav" "$text"
sox "$work/voice-raw.wav" -r 48000 -c 2 -b 24 "$report/voice.wav" gain -n -12
sox "$report/voice.wav" -n rate 24k spectrogram -x 900 -y 257 -z 100 -t "Reference voice" -c "$text" -o "$report/voice.png"

: > "$work/programs.tsv"

while IFS=$'\t' read -r index name; do
    slug="$(printf '%02d-%s' "$index" "$(echo "$name" | tr 'A-Z' 'a-z' | tr -c 'a-z0-9\n' '-' | sed 's/--*/-/g; s/-$//')")"
    echo "program $index: $name"

    "$render" --program "$index" --tail "$tail_seconds" "$report/voice.wav" "$work/$slug.wav"
    sox -V1 "$work/$slug.wav" -n rate 24k spectrogram -x 900 -y 257 -z 100 \
        -t "$index. $name" -c "Velloran factory program, reference voice, $tail_seconds s tail" \
        -o "$report/spectrograms/$slug.png"

    printf '%s\t%s\t%s\t%s\n' "$index" "$name" "$work/$slug.wav" "spectrograms/$slug.png" >> "$work/programs.tsv"
done < <("$render" --list-programs)

# The table is written before the audio is compressed, so that it measures the renderer's
# own floating-point output. It fails (after writing) if a program clips or is not finite.
status=0
"$measure" "$report/voice.wav" "$work/programs.tsv" "$report/README.md" || status=$?

for wav in "$work"/*.wav; do
    case "$(basename "$wav")" in voice-raw.wav) continue ;; esac
    sox -V1 "$wav" -b 24 "$report/audio/$(basename "${wav%.wav}").flac"
done

echo "Program report written to $report/README.md"
exit "$status"
