# Sourced by the build scripts: installs the Debian packages the project
# needs, or, when not root, prints exactly what to install and stops.
velkard_packages="cmake g++ make pkg-config binutils libgtest-dev libopenblas64-dev libblas64-dev liblapack64-dev octave liboctave-dev"

velkard_install_deps() {
    local missing="" p
    for p in $velkard_packages "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
            || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "velkard needs these Debian packages. Install them as root with:"
        echo "  apt-get update && apt-get install -y$missing"
        exit 1
    fi
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q && apt-get install -y -q --no-install-recommends $missing
}
