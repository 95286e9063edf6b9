# Fetches Debian's own source packages with apt, through a deb-src list of our own, so that the
# system's apt configuration stays as it is. Sourced by the scripts that build libraries from
# them:
#   debian_source_init WORK        prepares the list under WORK/apt and reads it
#   debian_source PACKAGE[=VERSION]
#                                  unpacks the package under WORK/src/PACKAGE and prints the folder

debian_source_init()
{
    debian_source_work="$1"
    local apt_dir="$debian_source_work/apt"
    mkdir -p "$apt_dir/lists/partial" "$debian_source_work/src"
    cat > "$apt_dir/sources.list" <<'LIST'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
LIST
    debian_source_apt_options=(
        -o "Dir::Etc::SourceList=$apt_dir/sources.list"
        -o "Dir::Etc::SourceParts=$apt_dir/none"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Debug::NoDropPrivs=true"
        -o "APT::Sandbox::User=$(id -un)"
    )
    apt-get "${debian_source_apt_options[@]}" update -qq
}

debian_source()
{
    local request="$1"
    local package="${request%%=*}"
    rm -rf "$debian_source_work/src/$package"
    mkdir -p "$debian_source_work/src/$package"
    (cd "$debian_source_work/src/$package" && apt-get "${debian_source_apt_options[@]}" source -qq "$request" >/dev/null)
    find "$debian_source_work/src/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1
}
