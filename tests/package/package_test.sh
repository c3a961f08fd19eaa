#!/bin/bash
# Builds the Debian package with scripts/build-package (which fails on any
# error lintian finds) into a folder of its own, then: it holds exactly the
# programs, their man pages, the sample picture and the DOS programs (and
# boardpic with its man page when that is built), its Depends names the
# libraries the programs link, and its programs, unpacked, load its sample
# picture into its boardsim.
# usage: package_test.sh SOURCE_DIR VERSION WITH_BOARDPIC(0|1)
set -u
source_dir=$1 version=$2 with_boardpic=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "package: $1"
    status=1
}

if ! "$source_dir/scripts/build-package" "$work" >"$work/build.log" 2>&1; then
    tail -40 "$work/build.log"
    echo "package: build-package failed"
    exit 1
fi
deb=$(ls "$work"/boardtools_"$version"_*.deb 2>/dev/null)
[ -f "$deb" ] || { echo "package: no boardtools_${version}_ARCH.deb in $(ls "$work")"; exit 1; }
left=$(ls "$work" | grep -vxF -e "$(basename "$deb")" -e build.log)
[ -z "$left" ] || fail "build-package left more than the package: $left"

expected="./usr/bin/bmpload
./usr/bin/boardcmd
./usr/bin/boardsim
./usr/libexec/boardtools/boardsim-view
./usr/share/boardtools/dos/BMPLOAD.COM
./usr/share/boardtools/dos/BOARDCMD.COM
./usr/share/boardtools/dos/README.TXT
./usr/share/boardtools/sample.bmp
./usr/share/doc/boardtools/changelog.gz
./usr/share/doc/boardtools/copyright
./usr/share/man/man1/bmpload.1.gz
./usr/share/man/man1/boardcmd.1.gz
./usr/share/man/man1/boardsim.1.gz"
if [ "$with_boardpic" = 1 ]; then
    expected=$(printf '%s\n%s\n%s\n' "$expected" ./usr/bin/boardpic ./usr/share/man/man1/boardpic.1.gz)
fi
files=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{print $6}' | sort)
[ "$files" = "$(echo "$expected" | sort)" ] ||
    fail "its files differ from those expected: $(diff <(echo "$expected" | sort) <(echo "$files") | grep '^[<>]' | tr '\n' ' ')"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libpng16-16 libstdc++6; do
    [[ "$depends" == *"$library "* ]] || fail "Depends does not name $library: $depends"
done

# The programs as packaged: the sample loaded into the emulator, as a
# user's first try after installing it.
root=$work/root
dpkg-deb -x "$deb" "$root"
mkdir -m 700 "$work/run"
answer=$(XDG_RUNTIME_DIR=$work/run "$root/usr/bin/boardsim" --png "$work/board.png" -- \
    "$root/usr/bin/bmpload" "$root/usr/share/boardtools/sample.bmp" </dev/null 2>&1) ||
    fail "the packaged programs did not load the sample: $answer"
[ -s "$work/board.png" ] || fail "the packaged boardsim wrote no picture"
[ "$("$root/usr/bin/bmpload" --version | head -1)" = "bmpload (boardtools) $version" ] ||
    fail "the packaged bmpload is not version $version"
[ $status -eq 0 ] && echo "package: $(basename "$deb"): $(echo "$files" | wc -l) files, lintian found no error"
exit $status
