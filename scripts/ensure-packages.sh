# Sourced by ./run and ./test: installs the Debian packages of packages.txt that are missing
# when run as root, otherwise prints the one command that installs them and stops.
ensure_packages() {
    local root="$1" missing=() p
    while read -r p; do
        p="${p%%#*}"; p="${p// /}"
        [ -z "$p" ] && continue
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done < "$root/packages.txt"
    install_packages "${missing[@]}"
}

# Installs the named packages when run as root, otherwise prints the command and stops.
install_packages() {
    [ $# -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: $*"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@" >/dev/null
    else
        echo "Missing Debian packages. Install them as root (su -, or sudo where it is set up) with:"
        echo "  apt-get update && apt-get install -y --no-install-recommends $*"
        exit 1
    fi
}
