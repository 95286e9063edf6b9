#!/usr/bin/env bash
# Runs third-party plug-in validators on the built modules:
#
#   - Steinberg's VST3 validator (its extensive tests) on Velloran.vst3;
#   - Tracktion's pluginval at strictness 10 on the VST3 and VST2 modules, in three modes each:
#     its default run, "repeat" (--repeat 5 --randomise) and "rates" (--sample-rates
#     22050,44100,192000 --block-sizes 1,17,4096), and its default run on the LV2 bundle without
#     its "Plugin state restoration" test (see below);
#   - lv2lint on the LV2 bundle.
#
#   validate.sh [BUILD_DIR [BUILD_TYPE]]
#
# Settings, from the environment:
#   VALIDATORS         folder holding validator, pluginval, lv2lint and x11-atoms
#                      (default: ../shared/validators/bin beside the repository)
#   RUNS               how many times each run is repeated (default 1)
#   PLUGINVAL_FORMATS  the formats pluginval checks (default "vst3 vst2 lv2")
#   PLUGINVAL_MODES    pluginval's modes for VST3 and VST2 (default "default repeat rates")
#   PLUGINVAL_LV2_MODES  pluginval's modes for the LV2 bundle (default "default")
#   TIMEOUT_MS         how long pluginval waits for a test that prints nothing (default 300000)
#   RUN_TIMEOUT        seconds one validator run may take before it counts as hung (default 2400)
#
# The validators are not part of the project. Without them this says where they come from and
# exits 0 (skipped). Otherwise it exits 1 when any run fails, crashes or hangs. The logs, one per
# run, and the summary stay in BUILD_DIR/validate/.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build}
build_type=${2:-Release}
validators=${VALIDATORS:-$root/../shared/validators/bin}
runs=${RUNS:-1}
pluginval_formats=${PLUGINVAL_FORMATS:-vst3 vst2 lv2}
pluginval_modes=${PLUGINVAL_MODES:-default repeat rates}
pluginval_lv2_modes=${PLUGINVAL_LV2_MODES:-default}
timeout_ms=${TIMEOUT_MS:-300000}
run_timeout=${RUN_TIMEOUT:-2400}

uri="https://tollvane.com/plugins/velloran"
with_display="$root/tests/hosts/run-with-display.sh"

if [[ ! "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "validate: RUNS must be a whole number of at least 1, not '$runs'"
    exit 2
fi

for format in $pluginval_formats; do
    [[ "$format" =~ ^(vst3|vst2|lv2)$ ]] || { echo "validate: unknown format '$format' in PLUGINVAL_FORMATS (vst3, vst2, lv2)"; exit 2; }
done
for mode in $pluginval_modes $pluginval_lv2_modes; do
    [[ "$mode" =~ ^(default|repeat|rates)$ ]] || { echo "validate: unknown pluginval mode '$mode' (default, repeat, rates)"; exit 2; }
done

missing=()
for tool in validator pluginval lv2lint x11-atoms; do
    [ -x "$validators/$tool" ] || missing+=("$tool")
done
if [ "${#missing[@]}" -gt 0 ]; then
    cat << EOF
validate: skipped, the validators are not installed.
  Looked in $validators for: ${missing[*]}
  They are not part of this project. Build them (Debian 12, x86-64) and put the programs in one
  folder, ../shared/validators/bin beside this repository or the folder VALIDATORS names:
    validator   Steinberg's VST3 SDK v3.7.14_build_55, the 'validator' target (GPLv3)
    pluginval   Tracktion pluginval, branch develop at 6b028fd2 (1.0.3), built with JUCE 8.0.3;
                VST2 hosting built on Debian's fst-dev headers with the VST 2.4 opcode numbers,
                speakers[8] and the 48 reserved bytes of the pin-properties structure (GPLv3)
    lv2lint     OpenMusicKontrollers lv2lint 0.15.1 (889fe994), with the ELF and X11 tests on and
                the instance-access feature carrying the plug-in's handle (Artistic-2.0)
    x11-atoms   a small Xlib program that interns the window-manager atoms (_NET_WM_*, WM_*,
                Xdnd*, ...) and stays connected; JUCE's windows need them on a bare Xvfb
  They need: libasound2 libfreetype6 libfontconfig1 libpng16-16 liblilv-0-0 libelf1 libx11-6,
  lv2-dev (the LV2 definitions on LV2_PATH) and xvfb.
EOF
    exit 0
fi

build_dir=$(cd "$build_dir" 2> /dev/null && pwd) || { echo "validate: no build folder ${1:-$root/build}; run 'make build' first"; exit 1; }
artefacts="$build_dir/packaging/Velloran_artefacts/$build_type"
log_dir="$build_dir/validate"

for module in "$artefacts/VST3/Velloran.vst3" "$artefacts/VST/Velloran.so" "$artefacts/LV2/Velloran.lv2/manifest.ttl"; do
    [ -e "$module" ] || { echo "validate: $module is missing; run 'make build' first"; exit 1; }
done

# The modules are copied first, so that a build running meanwhile cannot change them under a
# validator. The LV2 bundle gets a folder of its own: JUCE's LV2 host (in pluginval) and lilv (in
# lv2lint) find a plug-in by its URI, and must see this copy and no other, so neither the
# installed ~/.lv2 nor any other folder with a Velloran bundle is on their search path.
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/velloran-validate.XXXXXX")
trap 'rm -rf "$work_dir"' EXIT
mkdir -p "$work_dir/modules/lv2" "$work_dir/home"
cp -r "$artefacts/VST3/Velloran.vst3" "$work_dir/modules/"
cp "$artefacts/VST/Velloran.so" "$work_dir/modules/"
cp -r "$artefacts/LV2/Velloran.lv2" "$work_dir/modules/lv2/"
vst3_bundle="$work_dir/modules/Velloran.vst3"
vst2_module="$work_dir/modules/Velloran.so"
lv2_bundle="$work_dir/modules/lv2/Velloran.lv2"
lv2_specs=/usr/lib/lv2

# JUCE's LV2 host (in pluginval) saves a plug-in's state before it has sent the parameter changes
# made just before, so pluginval's state restoration test fails for JUCE plug-ins in LV2 (the
# framework's gain example too) once it runs after other tests, as with --repeat.
printf '%s\n' "Plugin state restoration" > "$work_dir/lv2-disabled-tests.txt"

rm -rf "$log_dir"
mkdir -p "$log_dir"

declare -A passed=() total=()
keys=()
failures=()

# How a run ended, from its exit status.
describe_status()
{
    local status=$1
    case "$status" in
        0)   echo "passed" ;;
        124) echo "HUNG: still running after ${run_timeout}s, stopped" ;;
        137) echo "HUNG: still running after ${run_timeout}s, killed" ;;
        *)   if [ "$status" -gt 128 ]; then
                 echo "CRASHED: signal $((status - 128)) ($(kill -l $((status - 128)) 2> /dev/null || echo '?'))"
             else
                 echo "FAILED: exit status $status"
             fi ;;
    esac
}

# What a failed run's log says about the failure: each failing test under the name of the test
# group it ran in (pluginval's "Starting tests in", the VST3 validator's "[Test name]", lv2lint's
# subject), and the last lines of a run that crashed or hung.
failure_lines()
{
    local log=$1 status=$2
    awk '
        /^Starting tests in: / || /^\[[^]]*\]$/ && !/^\[(Succeeded|Failed)\]$/ || /^ *<[^>]*>$/ { group = $0; shown = 0; next }
        /^!!! |FAILED!!|\[Failed\]|ERROR|\[FAIL\]/ || after > 0 {
            if (!shown && group != "") { print group; shown = 1 }
            print
            after = /\[FAIL\]/ ? 1 : after - 1
        }' "$log" | head -n 30
    if [ "$status" -gt 128 ] || [ "$status" -eq 124 ]; then
        echo "last lines of the log:"
        tail -n 8 "$log"
    fi
}

# record KEY LOG STATUS SECONDS: counts the run and prints its outcome.
record()
{
    local key=$1 log=$2 status=$3 seconds=$4 outcome
    [ -n "${total[$key]+x}" ] || { keys+=("$key"); passed[$key]=0; total[$key]=0; }
    total[$key]=$((total[$key] + 1))
    outcome=$(describe_status "$status")
    if [ "$status" -eq 0 ]; then
        passed[$key]=$((passed[$key] + 1))
    else
        failures+=("$key ($(basename "$log")): $outcome")
    fi
    printf '  %s, %ss, %s\n' "$outcome" "$seconds" "${log#"$root"/}"
    if [ "$status" -ne 0 ]; then
        failure_lines "$log" "$status" | sed 's/^/    | /'
    fi
}

# run_bounded LOG COMMAND...: the command, stopped after RUN_TIMEOUT seconds; its exit status.
run_bounded()
{
    local log=$1
    shift
    timeout -k 30 "$run_timeout" "$@" > "$log" 2>&1
}

run_steinberg_validator()
{
    local run=$1 log="$log_dir/validator-vst3-run$run.log" start=$SECONDS status=0
    echo "== Steinberg validator, VST3 (run $run of $runs)"
    run_bounded "$log" "$validators/validator" -e "$vst3_bundle" || status=$?
    # Its summary, "Result: 537 tests passed, 0 tests failed", must agree with its exit status.
    if [ "$status" -eq 0 ] && ! grep -q "^Result: .*, 0 tests failed" "$log"; then
        status=1
    fi
    grep "^Result: " "$log" | sed 's/^/  /'
    record "validator|vst3|extensive" "$log" "$status" $((SECONDS - start))
}

run_pluginval()
{
    local format=$1 mode=$2 run=$3 module extra=() environment=()
    local log="$log_dir/pluginval-$format-$mode-run$run.log" start=$SECONDS status=0

    case "$format" in
        vst3) module=$vst3_bundle ;;
        vst2) module=$vst2_module ;;
        lv2)  module=$lv2_bundle
              extra+=(--disabled-tests "$work_dir/lv2-disabled-tests.txt") ;;
    esac
    case "$mode" in
        default) ;;
        repeat)  extra+=(--repeat 5 --randomise) ;;
        rates)   extra+=(--sample-rates 22050,44100,192000 --block-sizes 1,17,4096) ;;
    esac

    echo "== pluginval, $format, $mode (run $run of $runs)"
    run_bounded "$log" env -u DISPLAY HOME="$work_dir/home" LV2_PATH="$work_dir/modules/lv2:$lv2_specs" \
        bash "$with_display" "$validators/pluginval" --strictness-level 10 --timeout-ms "$timeout_ms" \
        "${extra[@]}" --validate "$module" || status=$?

    local seeds
    seeds=$(grep -o "Random seed: 0x[0-9a-fA-F]*" "$log" | sed 's/Random seed: //' | sort -u | paste -sd ' ')
    echo "  seed: ${seeds:-none printed}"
    record "pluginval|$format|$mode" "$log" "$status" $((SECONDS - start))
}

run_lv2lint()
{
    local run=$1 log="$log_dir/lv2lint-lv2-run$run.log" start=$SECONDS status=0
    echo "== lv2lint, LV2 (run $run of $runs)"
    # On a bare Xvfb, JUCE's windows need the window-manager atoms that x11-atoms interns; it
    # stays connected until lv2lint has finished.
    run_bounded "$log" env -u DISPLAY HOME="$work_dir/home" LV2_PATH="$lv2_specs" bash "$with_display" bash -c '
        "$1" > /dev/null & atoms=$!
        sleep 1
        "$2" -Mpack -I "$3/" "$4"
        status=$?
        kill "$atoms"; wait "$atoms" 2> /dev/null
        exit "$status"' lv2lint "$validators/x11-atoms" "$validators/lv2lint" "$lv2_bundle" "$uri" || status=$?
    grep -E "^\s*\[(FAIL|WARN)\]|^\s*(warn|fail|pass|note)" "$log" | head -n 20 | sed 's/^/  /'
    record "lv2lint|lv2|-Mpack" "$log" "$status" $((SECONDS - start))
}

started=$SECONDS
echo "Validating the $build_type modules in ${artefacts#"$root"/} ($runs run(s) each); logs in ${log_dir#"$root"/}/"

for run in $(seq "$runs"); do
    run_steinberg_validator "$run"
    for format in $pluginval_formats; do
        modes=$pluginval_modes
        [ "$format" = lv2 ] && modes=$pluginval_lv2_modes
        for mode in $modes; do
            run_pluginval "$format" "$mode" "$run"
        done
    done
    run_lv2lint "$run"
done

elapsed=$((SECONDS - started))
{
    echo
    printf '%-10s %-6s %-10s %s\n' "validator" "format" "mode" "passed"
    for key in "${keys[@]}"; do
        IFS='|' read -r tool format mode <<< "$key"
        mark=""
        [ "${passed[$key]}" -eq "${total[$key]}" ] || mark="  <-- failures"
        printf '%-10s %-6s %-10s %d of %d%s\n' "$tool" "$format" "$mode" "${passed[$key]}" "${total[$key]}" "$mark"
    done
    echo
    echo "Time: $((elapsed / 60)) min $((elapsed % 60)) s"
    if [ "${#failures[@]}" -gt 0 ]; then
        echo "Runs that did not pass:"
        printf '  %s\n' "${failures[@]}"
        echo "Repeat a pluginval run's random choices with --random-seed and the seed it printed."
    else
        echo "Every run passed."
    fi
} | tee "$log_dir/summary.txt"

[ "${#failures[@]}" -eq 0 ]
