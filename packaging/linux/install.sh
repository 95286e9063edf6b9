#!/bin/sh
# Installs Velloran from this archive into your own folders, where Linux hosts and desktops look:
#
#   VST3        ~/.vst3/Velloran.vst3
#   LV2         ~/.lv2/Velloran.lv2
#   VST2        ~/.vst/Velloran.so
#   programs    ~/.local/bin/velloran, ~/.local/bin/velloran-render
#   desktop     ~/.local/share/applications/velloran.desktop, icons in ~/.local/share/icons/hicolor
#   manuals     ~/.local/share/man/man1/velloran.1.gz, velloran-render.1.gz
#
#   sh install.sh               install (over an earlier installation of this kind)
#   sh install.sh --uninstall   remove exactly what the last installation put in place
#
# It writes nothing outside your home folder, takes no paths from the command line, and keeps a
# list of what it installed in ~/.local/share/velloran/installed-files for --uninstall.
set -eu

here=$(cd "$(dirname "$0")" && pwd)

case "${HOME:-}" in
    /*) ;;
    *) echo "install.sh: HOME must be an absolute path" >&2; exit 1 ;;
esac

if [ ! -d "$HOME" ] || [ ! -w "$HOME" ]; then
    echo "install.sh: your home folder $HOME is not a writable folder" >&2
    exit 1
fi

home=$(cd "$HOME" && pwd -P)
record_dir="$home/.local/share/velloran"
record="$record_dir/installed-files"

# Where each part of the archive goes: archive folder, then the folder it is copied into.
targets="vst3/Velloran.vst3|.vst3/Velloran.vst3
lv2/Velloran.lv2|.lv2/Velloran.lv2
vst/Velloran.so|.vst/Velloran.so
bin/velloran|.local/bin/velloran
bin/velloran-render|.local/bin/velloran-render
share/applications/velloran.desktop|.local/share/applications/velloran.desktop
share/man/man1/velloran.1.gz|.local/share/man/man1/velloran.1.gz
share/man/man1/velloran-render.1.gz|.local/share/man/man1/velloran-render.1.gz"
for icon in "$here"/share/icons/hicolor/*/apps/velloran.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    targets="$targets
share/icons/hicolor/$size/apps/velloran.png|.local/share/icons/hicolor/$size/apps/velloran.png"
done

# Only paths this script can have written are ever removed: one of the names above, inside the
# home folder, with no way out of it.
is_ours()
{
    case "$1" in
        *..*) return 1 ;;
        "$home/.vst3/Velloran.vst3" | "$home/.lv2/Velloran.lv2" | "$home/.vst/Velloran.so" | \
        "$home/.local/bin/velloran" | "$home/.local/bin/velloran-render" | \
        "$home/.local/share/applications/velloran.desktop" | \
        "$home/.local/share/man/man1/velloran.1.gz" | "$home/.local/share/man/man1/velloran-render.1.gz" | \
        "$home/.local/share/icons/hicolor/"*"/apps/velloran.png")
            return 0 ;;
    esac
    return 1
}

# A desktop with its own icon cache in ~/.local/share/icons/hicolor learns of the icons.
refresh_icons()
{
    if command -v gtk-update-icon-cache > /dev/null 2>&1 && [ -f "$home/.local/share/icons/hicolor/index.theme" ]; then
        gtk-update-icon-cache -q "$home/.local/share/icons/hicolor" > /dev/null 2>&1 || true
    fi
}

# Removes what the record lists, then the folders it made that are empty now, deepest first.
uninstall()
{
    [ -f "$record" ] || { echo "install.sh: nothing to remove (no $record)"; return 0; }

    while IFS= read -r line; do
        path=${line#file }
        if is_ours "$path"; then
            rm -rf -- "$path"
        else
            echo "install.sh: left alone, not a path this script installs: $path" >&2
        fi
    done < "$record"

    folders=$(sort -r "$record.folders" 2> /dev/null || true)
    rm -f -- "$record" "$record.folders"
    printf '%s\n' "$folders" | while IFS= read -r folder; do
        case "$folder" in
            *..*) ;;
            "$home"/.*) rmdir -- "$folder" 2> /dev/null || true ;;
        esac
    done
    refresh_icons
    echo "Velloran removed from $home"
}

# Makes a folder and its missing parents, remembering each one made, so that --uninstall can
# take away the folders this script brought and no other.
make_folder()
{
    if [ ! -d "$1" ]; then
        make_folder "$(dirname "$1")"
        mkdir -- "$1"
        printf '%s\n' "$1" >> "$folders_made"
    fi
}

install()
{
    for required in vst3/Velloran.vst3 lv2/Velloran.lv2 vst/Velloran.so bin/velloran; do
        [ -e "$here/$required" ] || { echo "install.sh: $required is missing beside this script" >&2; exit 1; }
    done

    folders_made=$(mktemp)
    trap 'rm -f "$folders_made"' EXIT

    # An earlier installation is taken away first, so that no file it had and this one has not
    # stays behind; the folders it made are kept on the new record.
    if [ -f "$record" ]; then
        while IFS= read -r line; do
            path=${line#file }
            if is_ours "$path"; then rm -rf -- "$path"; fi
        done < "$record"
        rm -f -- "$record"
    fi
    [ -f "$record.folders" ] && cat "$record.folders" >> "$folders_made"

    make_folder "$record_dir"
    : > "$record"

    printf '%s\n' "$targets" | while IFS='|' read -r from to; do
        make_folder "$(dirname "$home/$to")"
        rm -rf -- "${home:?}/$to"
        cp -R -- "$here/$from" "$home/$to"
        printf 'file %s\n' "$home/$to" >> "$record"
    done

    # The desktop entry starts the program where this script put it, whether or not
    # ~/.local/bin is on the PATH. Desktop entries quote with double quotes and escape ", `, $
    # and \ with a backslash.
    exec_path=$(printf '%s' "$home/.local/bin/velloran" | sed 's/[\\"`$]/\\&/g')
    sed "s|^Exec=velloran\$|Exec=\"$(printf '%s' "$exec_path" | sed 's/[|&\\]/\\&/g')\"|" \
        "$here/share/applications/velloran.desktop" > "$home/.local/share/applications/velloran.desktop"

    sort -u "$folders_made" > "$record.folders"
    refresh_icons
    echo "Velloran installed into $home: ~/.vst3, ~/.lv2, ~/.vst and ~/.local"
    case ":$PATH:" in
        *":$home/.local/bin:"*) ;;
        *) echo "Add ~/.local/bin to your PATH to start velloran and velloran-render by name." ;;
    esac
}

case "${1:-}" in
    "") install ;;
    --uninstall) uninstall ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' ;;
    *) echo "install.sh: unknown option $1 (use --uninstall or --help)" >&2; exit 2 ;;
esac
