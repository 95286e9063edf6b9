#!/usr/bin/env bash
# Installs the Debian 12 packages that the real-host tests (tests/hosts) run: lilv's tools and the
# LV2 validator, jalv on JACK, Ardour's plug-in scanners, sox and Xvfb. Only what is missing is
# installed, without recommended packages (about 30 MB to download, well under a minute here).
# Safe to run again.
set -euo pipefail

packages=(
    lilv-utils      # lv2ls, lv2info
    sordi           # sord_validate and sordi, used by lv2_validate and the Turtle checks
    lv2-dev         # lv2_validate and the LV2 definitions it validates against
    jalv            # runs the LV2 plug-in as a JACK client
    jackd2          # jackd with the dummy backend, jack_wait, jack_lsp, jack_metro, jack_rec
    sox             # measures what jalv's plug-in recorded
    ardour          # ardour-vst3-scanner and ardour-vst-scanner
    xvfb            # a headless display for plug-in editors
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
