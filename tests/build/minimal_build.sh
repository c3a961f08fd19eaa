#!/bin/bash
# Configures and builds the tree with optional packages disabled and a PATH
# that holds only the compiler, CMake, the build tool and the binutils they
# call. With none of them, bmpload and boardcmd must build warning-free,
# boardsim and boardpic must be left out, and the configure summary must
# say what it left out and why. With libpng but without SDL2, boardsim must
# build and answer --view with one line and status 1.
# usage: minimal_build.sh SOURCE_DIR CXX CMAKE
set -u
source_dir=$1 cxx=$2 cmake=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
for tool in "$cmake" "$cxx" as ld ar ranlib ninja make; do
    found=$(command -v "$tool") && ln -s "$found" "$work/bin/$(basename "$tool")"
done
# Nothing else is found where the tools are installed (the DOS programs'
# clang++ and ld.lld among them).
hidden="/usr/local/bin;/usr/bin;/bin;/usr/local/sbin;/usr/sbin;/sbin"
generator=Ninja
[ -e "$work/bin/ninja" ] || generator="Unix Makefiles"

status=0
fail() {
    echo "minimal build: $1"
    status=1
}

# build FOLDER PACKAGE...: configures FOLDER with the packages disabled and
# builds it; the logs are FOLDER.configure and FOLDER.build.
build() {
    local folder=$work/$1 disabled=() package
    shift
    for package in "$@"; do
        disabled+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
    done
    if ! PATH=$work/bin cmake -S "$source_dir" -B "$folder" -G "$generator" \
        -DCMAKE_CXX_COMPILER="$work/bin/$(basename "$cxx")" "${disabled[@]}" \
        -DCMAKE_IGNORE_PATH="$hidden" \
        >"$folder.configure" 2>&1; then
        cat "$folder.configure"
        fail "configuring $folder failed"
        return 1
    fi
    if ! PATH=$work/bin cmake --build "$folder" -j 2 >"$folder.build" 2>&1; then
        tail -30 "$folder.build"
        fail "building $folder failed"
        return 1
    fi
    if grep -q 'warning:' "$folder.build"; then
        grep 'warning:' "$folder.build"
        fail "building $folder gave warnings"
    fi
}

if build bare GTest benchmark SDL2 PNG X11 PkgConfig; then
    for program in bmpload boardcmd; do
        [ -x "$work/bare/bin/$program" ] || fail "no $program"
    done
    [ ! -e "$work/bare/bin/boardsim" ] || fail "boardsim built without libpng"
    [ ! -e "$work/bare/bin/boardpic" ] || fail "boardpic built without libvips"
    for left_out in "boardsim, libpng was not found" "the tests, GoogleTest was not found" \
        "boardpic, libvips was not found (Debian: libvips-dev)" \
        "the benchmarks, BUILD_BENCHMARKS is OFF" "the DOS programs, clang++ or ld.lld was not found"; do
        grep -qF -- " * $left_out" "$work/bare.configure" ||
            fail "the summary does not say \"$left_out\""
    done
    [ $status -eq 0 ] || sed -n '/features have been/,$p' "$work/bare.configure"
fi

if build without_view GTest benchmark SDL2 X11; then
    boardsim=$work/without_view/bin/boardsim
    answer=$("$boardsim" --view -- true 2>&1)
    view_status=$?
    [ $view_status -eq 1 ] || fail "boardsim without SDL2: --view gave status $view_status"
    [ "$answer" = "boardsim: --view: this boardsim was built without the view (no SDL2)" ] ||
        fail "boardsim without SDL2: --view said: $answer"
    "$boardsim" --help | grep -q 'built without SDL2' ||
        fail "boardsim without SDL2: --help does not say so"
fi
exit $status
