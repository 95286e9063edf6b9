#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing, demonstrating and releasing Velloran need.
# Safe to run again: it only installs what is missing, without recommended packages.
set -euo pipefail

build_packages=(
    build-essential cmake ninja-build pkg-config ccache python3 dpkg-dev
    juce-modules-source fst-dev lv2-dev libhwy-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev liblilv-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    espeak-ng sox libsox-fmt-all
)

# The real hosts that tests/hosts loads the built modules in.
host_packages=(
    lilv-utils      # lv2ls, lv2info
    sordi           # sord_validate and sordi, used by lv2_validate and the Turtle checks
    jalv            # runs the LV2 plug-in as a JACK client
    jackd2          # jackd with the dummy backend, jack_wait, jack_lsp, jack_metro, jack_rec
    ardour          # ardour-vst3-scanner and ardour-vst-scanner
    xvfb xauth      # a headless display for plug-in editors
    libxtst-dev     # synthetic pointer and key events for the Standalone window test
)

# Making the release files (make release) and testing them as installed (make test-release).
release_packages=(
    nsis                # makensis, the Windows installer
    zip unzip p7zip-full # the zip; unzip and 7z read the files back in make check-reproducible
    lintian             # checks the Debian package
    desktop-file-utils  # desktop-file-validate
    xdotool imagemagick # the installer's pages: keys pressed and pictures saved
)

missing=()
for p in "${build_packages[@]}" "${host_packages[@]}" "${release_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
