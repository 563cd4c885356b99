#!/usr/bin/env bash
# Set-up, build, test and run of the Bramvelde room FMU.
#   ./build.sh run   install what is missing, build Release, package the FMU, run it with the project's master
#   ./build.sh test  install what is missing, build with warnings as errors and run every test,
#                    then build with AddressSanitizer + UndefinedBehaviorSanitizer and run every test again
#   ./build.sh fuzz [seconds]
#                    install clang when missing, build the libFuzzer targets of tools/fuzz with
#                    AddressSanitizer + UndefinedBehaviorSanitizer, write their seed corpora and run
#                    each target for the given time (default 60 s); fails on any finding
#   ./build.sh bench build the benchmarks in Release and run each with its default sizes
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}

PACKAGES=(cmake g++ make pkg-config qtbase5-dev libsuitesparse-dev libgtest-dev libzip-dev dpkg-dev xz-utils patchelf)

SUNDIALS_VERSION=6.4.1
SUNDIALS_ORIG=sundials_${SUNDIALS_VERSION}+dfsg1.orig.tar.xz
SUNDIALS_SHA256=c61157f1d4be06c704bea40cb131eb63ba2dada161989071604d0a0959cdf04a
CACHE_DIR=$ROOT/build/_cache
SUNDIALS_SRC=$CACHE_DIR/sundials-$SUNDIALS_VERSION

apt_updated=0
apt_update_once() {
    if [ "$apt_updated" = 0 ]; then
        apt-get update -qq
        apt_updated=1
    fi
}

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them (as root: apt-get install ${missing[*]}) and run this command again." >&2
        exit 1
    fi
    apt_update_once
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Adds deb-src entries derived from the machine's own apt sources, so that the source package
# of SUNDIALS can be fetched from the same archive the binary packages come from.
enable_deb_src() {
    local list=/etc/apt/sources.list.d/bramvelde-deb-src.sources
    [ -f "$list" ] && return 0
    : > "$list.tmp"
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        [ "$f" = "$list" ] && continue
        # deb822 stanzas: keep only the ones with Types: deb, switch them to deb-src
        awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:([^\n]*[ \t])?deb([ \t\n]|$)/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >> "$list.tmp"
    done
    local one_line=()
    if [ -f /etc/apt/sources.list ]; then
        while read -r line; do
            case "$line" in deb\ *) one_line+=("deb-src ${line#deb }");; esac
        done < /etc/apt/sources.list
    fi
    if [ ${#one_line[@]} -gt 0 ]; then
        printf '%s\n' "${one_line[@]}" > /etc/apt/sources.list.d/bramvelde-deb-src.list
    fi
    mv "$list.tmp" "$list"
    apt_updated=0
}

fetch_sundials() {
    [ -f "$SUNDIALS_SRC/CMakeLists.txt" ] && return 0
    mkdir -p "$CACHE_DIR"
    local tarball=$CACHE_DIR/$SUNDIALS_ORIG
    if [ ! -f "$tarball" ]; then
        if [ "$(id -u)" != 0 ]; then
            echo "The SUNDIALS $SUNDIALS_VERSION source package is needed: put $SUNDIALS_ORIG into $CACHE_DIR," >&2
            echo "or configure with -DBV_SUNDIALS_SOURCE_DIR=<unpacked sundials-$SUNDIALS_VERSION tree>." >&2
            exit 1
        fi
        enable_deb_src
        apt_update_once
        (cd "$CACHE_DIR" && apt-get source --download-only -qq "sundials=$SUNDIALS_VERSION+dfsg1-3" >/dev/null \
            || apt-get source --download-only -qq sundials >/dev/null)
    fi
    echo "$SUNDIALS_SHA256  $tarball" | sha256sum -c --quiet - || { echo "Checksum mismatch for $tarball" >&2; rm -f "$tarball"; exit 1; }
    rm -rf "$SUNDIALS_SRC.tmp" && mkdir -p "$SUNDIALS_SRC.tmp"
    tar -xJf "$tarball" -C "$SUNDIALS_SRC.tmp" --strip-components=1
    mv "$SUNDIALS_SRC.tmp" "$SUNDIALS_SRC"
}

configure_and_build() { # dir build-type extra-cmake-args...
    local dir=$1 type=$2; shift 2
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DBV_SUNDIALS_SOURCE_DIR="$SUNDIALS_SRC" "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}

# clang with libFuzzer's runtime, for the fuzz targets only
install_clang() {
    if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
        PACKAGES=(clang)
        install_packages
    fi
    local rt
    rt=$(clang -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)
    if [ ! -f "$rt" ]; then
        local major
        major=$(clang -dumpversion | cut -d. -f1)
        PACKAGES=("libclang-rt-$major-dev")
        install_packages
    fi
}

run_fuzz() { # seconds
    local seconds=$1 dir=$ROOT/build/fuzz
    install_clang
    cmake -S "$ROOT/tools/fuzz" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DBV_SUNDIALS_SOURCE_DIR="$SUNDIALS_SRC" >/dev/null
    cmake --build "$dir" -j "$JOBS"
    # the seeds are written anew each time; what a run adds to a corpus stays for the next run
    "$dir/fuzz_seeds" "$dir/seeds"
    mkdir -p "$dir/findings"
    local failed=0 t
    while read -r t; do
        [ -n "$t" ] || continue
        mkdir -p "$dir/corpus/$t"
        echo "== $t: ${seconds} s"
        # a finding ends the run of its target with a non-zero status and leaves its input in findings/
        if ! (cd "$dir/findings" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                "$dir/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
                -artifact_prefix="$dir/findings/$t-" "$dir/corpus/$t" "$dir/seeds/$t" 2>&1 | tail -n 25); then
            failed=1
        fi
        if ls "$dir/findings/$t-"* >/dev/null 2>&1; then
            echo "$t: findings in $dir/findings" >&2
            failed=1
        fi
    done < "$dir/fuzz_targets.txt"
    return $failed
}

run_tests() { # dir
    (cd "$1" && ctest --output-on-failure -j "$JOBS" --timeout 900)
}

cmd=${1:-}
case "$cmd" in
    test)
        install_packages
        fetch_sundials
        configure_and_build build/debug Debug -DBV_WERROR=ON
        run_tests build/debug
        configure_and_build build/sanitize Debug -DBV_WERROR=ON -DBV_SANITIZE=ON
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_tests build/sanitize
        ;;
    fuzz)
        install_packages
        fetch_sundials
        run_fuzz "${2:-60}"
        ;;
    run)
        install_packages
        fetch_sundials
        configure_and_build build/release Release
        fmu=$ROOT/build/release/BramveldeFMI2.fmu
        echo "FMU: $fmu"
        "$ROOT/build/release/tools/bvmaster" "$fmu" "${@:2}"
        ;;
    bench)
        # the benchmark programs only, in Release, each run with its default sizes
        install_packages
        fetch_sundials
        dir=build/release-bench
        cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBV_BUILD_TESTS=OFF -DBV_SUNDIALS_SOURCE_DIR="$SUNDIALS_SRC" >/dev/null
        cmake --build "$dir" -j "$JOBS" --target bench_heatchain bench_restore bench_jacobian bench_room
        for bench in tools/bench_heatchain tools/bench_restore tools/bench_jacobian/bench_jacobian tools/bench_room/bench_room; do
            echo "== $(basename "$bench")"
            "$ROOT/$dir/$bench"
        done
        ;;
    *)
        echo "usage: ./build.sh run | test | fuzz [seconds] | bench" >&2
        exit 2
        ;;
esac
