# Sourced by the build scripts: installs the Debian packages the project
# needs, or, when not root, prints exactly what to install and stops.
#
# velkard_packages_run: what the main job (scripts/run.sh) builds and runs:
# the compiler, CMake, the serial OpenBLAS with 64-bit integers that
# libvelkard and the Octave MEX file link in, and Octave for the demo.
# velkard_packages: the 64-bit build with every test: GoogleTest, LAPACK for
# the core's tests, the other BLAS builds the tests compare, the fuzz
# targets' clang with libFuzzer's runtime, valgrind, and Python with
# NumPy and SciPy for the model check and the documents' figures.
# velkard_packages_32bit: the 32-bit deliverables. velkard.mexglx needs GCC
# in -m32 mode and the i386 BLAS (LAPACK for the core's tests);
# velkard.mexw32 needs MinGW-w64's C++ and Fortran compilers (the latter for
# the reference BLAS it compiles in), GoogleTest's sources and 32-bit Wine
# to run its tests. The i386 packages need Debian's i386 architecture,
# which is added when missing. velkard_packages_win64: velkard.mexw64, the
# same for x86-64 Windows, with 64-bit Wine.
velkard_packages_run="cmake g++ make pkg-config libopenblas64-serial-dev octave liboctave-dev"
velkard_packages="$velkard_packages_run binutils libgtest-dev libopenblas-serial-dev libopenblas64-dev libblas64-dev liblapack64-dev"
velkard_packages="$velkard_packages clang libclang-rt-14-dev valgrind python3 python3-numpy python3-scipy"
velkard_packages_32bit="g++-multilib libblas-dev:i386 liblapack-dev:i386 googletest g++-mingw-w64-i686 gfortran-mingw-w64-i686 wine wine32:i386"
velkard_packages_win64="g++-mingw-w64-x86-64 gfortran-mingw-w64-x86-64 wine64"

# The number of processors for make -j and ctest -j, or VELKARD_JOBS where
# the machine is shared. nproc alone honours OMP_NUM_THREADS and
# OMP_THREAD_LIMIT, which the test command sets to 1 for the BLAS of every
# test process: the builds and CTest must not see them.
velkard_jobs() {
    echo "${VELKARD_JOBS:-$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)}"
}

# The BLAS and LAPACK alternatives of Debian (which library libblas.so.3,
# libblas64.so.3, liblapack.so.3 ... resolve to), one "name value" a line.
velkard_blas_alternatives() {
    command -v update-alternatives > /dev/null || return 0
    update-alternatives --get-selections 2>/dev/null |
        awk '$1 ~ /^lib(open)?(blas|lapack)/ {print $1, $3}'
}

# Installs the packages named that are missing. apt's output goes to a
# log; a BLAS package that would switch an existing alternative (and with
# it the BLAS of Octave or NumPy) has it set back to what it was.
velkard_install() {
    local missing="" p arch="" log before name value now
    for p in "$@"; do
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
    log=${TMPDIR:-/tmp}/velkard-apt.log
    echo "Installing$missing (apt's output: $log)"
    export DEBIAN_FRONTEND=noninteractive
    before=$(velkard_blas_alternatives)
    if ! { [ -z "$arch" ] || dpkg --add-architecture i386; } > "$log" 2>&1 ||
       ! apt-get update -q >> "$log" 2>&1 ||
       ! apt-get install -y -q --no-install-recommends $missing >> "$log" 2>&1; then
        tail -n 20 "$log"
        echo "apt-get failed; its full output is in $log"
        exit 1
    fi
    while read -r name value; do
        [ -n "$name" ] || continue
        now=$(update-alternatives --query "$name" 2>/dev/null | awk '$1 == "Value:" {print $2}')
        if [ -n "$now" ] && [ "$now" != "$value" ] && [ -e "$value" ]; then
            update-alternatives --quiet --set "$name" "$value"
            echo "Kept the alternative $name on $value (the install had switched it to $now)"
        fi
    done <<< "$before"
}

# The main build's packages and those named.
velkard_install_deps() {
    velkard_install $velkard_packages "$@"
}
