#!/usr/bin/env bash
# Installed plug-ins in hosts that are not ours and in our own raw hosts:
#
#   installed-hosts.sh BUILD_DIR VERSION VST3_FOLDER VST2_FOLDER LV2_FOLDER LV2_SEARCH
#
# JUCE's VST3, VST2 and LV2 hosts (the host test suite, run on these folders instead of the build
# tree) scan the folders, describe, play and restore Velloran; our raw VST3 and VST2 hosts load
# the installed modules; lv2ls and lv2info find the LV2 bundle on LV2_SEARCH ("default" for lilv's
# own search path, otherwise that folder); Ardour's VST3 and VST2 scanners read the modules.
# Prints what it checks and exits with the number of failed checks.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$1" version="$2" vst3="$3" vst2="$4" lv2="$5" lv2_search="$6"
source "$here/common.sh"

uri="https://tollvane.com/plugins/velloran"
juce_hosts="$(find "$build/tests/hosts" -type f -name velloran_juce_host_tests -perm -u+x | head -n 1)"
raw_hosts="$build/tests/hosts/velloran_raw_host_tests"
if [ -z "$juce_hosts" ] || [ ! -x "$raw_hosts" ]; then echo "the host test programs are not built (make build)"; exit 1; fi

export VELLORAN_VST3_FOLDER="$vst3" VELLORAN_VST3_BUNDLE="$vst3/Velloran.vst3"
export VELLORAN_VST3_BINARY="$vst3/Velloran.vst3/Contents/x86_64-linux/Velloran.so"
export VELLORAN_VST2_FOLDER="$vst2" VELLORAN_VST2_MODULE="$vst2/Velloran.so"
export VELLORAN_LV2_FOLDER="$lv2" VELLORAN_LV2_BUNDLE="$lv2/Velloran.lv2"

echo "JUCE's hosts on $vst3, $vst2 and $lv2"
juce_tests="Formats/JuceHostedModule.ScanReportsTheIdentity/*:Formats/JuceHostedModule.ListsEveryParameterAndProgramByName/*"
juce_tests+=":Formats/JuceHostedModule.PlaysAudioAtBothRatesInMonoAndStereo/*:Formats/JuceHostedModule.StateRestoresEveryParameterInAFreshInstance/*"
check "JUCE's hosts scan, describe, play and restore the installed VST3, VST2 and LV2 plug-ins" \
    bash "$root/tests/hosts/run-with-display.sh" "$juce_hosts" --gtest_filter="$juce_tests" --gtest_brief=1

echo "Our raw VST3 and VST2 hosts"
check "the raw hosts load the installed VST3 and VST2 modules" \
    env DISPLAY=:none "$raw_hosts" --gtest_brief=1

echo "lilv"
if [ "$lv2_search" = default ]; then unset LV2_PATH; else export LV2_PATH="$lv2_search"; fi
if DISPLAY=:none lv2ls | grep -qx "$uri"; then pass "lv2ls lists $uri"; else fail "lv2ls does not list $uri"; fi
binary=$(DISPLAY=:none lv2info "$uri" 2> /dev/null | sed -n 's/^[[:space:]]*Binary:[[:space:]]*//p' | head -n 1)
expect_equal "lv2info's binary" "$binary" "file://${lv2// /%20}/Velloran.lv2/libVelloran.so"
check "lv2info describes the installed bundle in full" \
    env DISPLAY=:none bash "$root/tests/hosts/lv2-checks.sh" lv2info "$lv2/Velloran.lv2" "$version"

echo "Ardour's scanners"
check "ardour-vst3-scanner reads the installed VST3 plug-in" \
    env DISPLAY=:none bash "$root/tests/hosts/ardour-scan.sh" vst3 "$vst3/Velloran.vst3" "$version"
check "ardour-vst-scanner reads the installed VST2 plug-in" \
    env DISPLAY=:none bash "$root/tests/hosts/ardour-scan.sh" vst2 "$vst2/Velloran.so"

report
