#!/usr/bin/env bash
# Goes through the installer's pages as a person does, on the X display in DISPLAY (run it under
# tests/hosts/run-with-display.sh), saving each page before pressing its default button:
#
#   installer-pages.sh RUN_IN_WINE WINE_PREFIX SETUP.exe OUT_FOLDER
#
# Writes OUT_FOLDER/installer-1-welcome.png ... installer-5-finished.png. The installation is
# real: the caller removes it again.
set -euo pipefail

run_in_wine="$1" prefix="$2" setup="$3" out="$4"

VELLORAN_WINE_DISPLAY="$DISPLAY" bash "$run_in_wine" "$prefix" "$setup" &
installer=$!
trap 'kill "$installer" 2> /dev/null || true; WINEPREFIX="$prefix" wineserver -k 2> /dev/null || true' EXIT

# The installer's window, once it is shown.
window=""
for _ in $(seq 120); do
    window=$(xdotool search --onlyvisible --name 'Velloran .* Setup' 2> /dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { echo "the installer's window did not appear"; exit 1; }

# Saves the window once its picture has stopped changing (pages draw in steps).
save_page()
{
    local file="$out/installer-$1.png" previous="" current
    for _ in $(seq 20); do
        sleep 0.5
        import -window "$window" "$file.tmp.png" 2> /dev/null || continue
        current=$(md5sum < "$file.tmp.png")
        [ "$current" == "$previous" ] && break
        previous=$current
    done
    mv "$file.tmp.png" "$file"
    echo "saved $file"
}

# The button a person presses on each page is the default one, which Enter presses.
next_page()
{
    xdotool windowfocus --sync "$window" 2> /dev/null || xdotool windowfocus "$window"
    xdotool key --clearmodifiers Return
}

save_page 1-welcome
next_page
save_page 2-licence
next_page
save_page 3-components
next_page
save_page 4-folder
next_page

# The files are copied, then the finish page follows by itself.
for _ in $(seq 120); do
    xdotool search --onlyvisible --name 'Velloran .* Setup' > /dev/null 2>&1 || break
    if [ -f "$prefix/drive_c/Program Files/Velloran/Uninstall.exe" ]; then break; fi
    sleep 0.5
done
sleep 2
save_page 5-finished
next_page

for _ in $(seq 60); do
    kill -0 "$installer" 2> /dev/null || break
    sleep 0.5
done
if kill -0 "$installer" 2> /dev/null; then
    echo "the installer did not close after its last page"
    exit 1
fi
wait "$installer"
trap - EXIT
WINEPREFIX="$prefix" wineserver -w
