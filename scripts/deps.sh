# Sourced by the build scripts: installs the Debian packages the project
# needs, or, when not root, prints exactly what to install and stops.
#
# velkard_packages: the 64-bit build, libvelkard and the Octave MEX file.
# velkard_packages_32bit: the 32-bit deliverables. velkard.mexglx needs GCC
# in -m32 mode and the i386 BLAS (LAPACK for the core's tests);
# velkard.mexw32 needs MinGW-w64's C++ and Fortran compilers (the latter for
# the reference BLAS it compiles in), GoogleTest's sources and 32-bit Wine
# to run its tests. The i386 packages need Debian's i386 architecture,
# which is added when missing. velkard_packages_win64: velkard.mexw64, the
# same for x86-64 Windows, with 64-bit Wine.
velkard_packages="cmake g++ make pkg-config binutils libgtest-dev libopenblas64-serial-dev libopenblas-serial-dev libopenblas64-dev libblas64-dev liblapack64-dev octave liboctave-dev"
# The fuzz targets (clang with libFuzzer's runtime) and the valgrind pass.
velkard_packages="$velkard_packages clang libclang-rt-14-dev valgrind python3"
velkard_packages_32bit="g++-multilib libblas-dev:i386 liblapack-dev:i386 googletest g++-mingw-w64-i686 gfortran-mingw-w64-i686 wine wine32:i386"
velkard_packages_win64="g++-mingw-w64-x86-64 gfortran-mingw-w64-x86-64 wine64"

# The number of processors for make -j and ctest -j, or VELKARD_JOBS where
# the machine is shared. nproc alone honours OMP_NUM_THREADS and
# OMP_THREAD_LIMIT, which the test command sets to 1 for the BLAS of every
# test process: the builds and CTest must not see them.
velkard_jobs() {
    echo "${VELKARD_JOBS:-$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)}"
}

velkard_install_deps() {
    local missing="" p arch=""
    for p in $velkard_packages "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
            || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    case "$missing" in
    *:i386*)
        dpkg --print-foreign-architectures | grep -qx i386 ||
            arch="dpkg --add-architecture i386 && " ;;
    esac
    if [ "$(id -u)" -ne 0 ]; then
        echo "velkard needs these Debian packages. Install them as root with:"
        echo "  ${arch}apt-get update && apt-get install -y$missing"
        exit 1
    fi
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    [ -n "$arch" ] && dpkg --add-architecture i386
    apt-get update -q && apt-get install -y -q --no-install-recommends $missing
}
