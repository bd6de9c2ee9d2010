#!/usr/bin/env bash
# Builds the Debian package from a configured build folder and checks its
# metadata, its contents and what lintian says of it.
#   usage: check-package.sh <build folder>
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
deb="$(ls "$out"/tessarine_*.deb)"
fail() { echo "FAIL: $*"; exit 1; }

info="$(dpkg-deb --info "$deb")"
grep -q '^ Package: tessarine$' <<<"$info" || fail "package name"
depends="$(echo "$info" | sed -n 's/^ Depends: //p')"
for dep in ffmpeg lame libmp3lame0 libtag1v5 fonts-liberation libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

# The embedded tools are the build machine's programs: every shared library they
# load must come from a package the Depends line names.
for variable in TESSARINE_FFMPEG_PROGRAM TESSARINE_LAME_PROGRAM; do
  program="$(sed -n "s/^$variable:FILEPATH=//p" "$build/CMakeCache.txt")"
  program="$(readlink -f "$program")"
  [ -x "$program" ] || fail "no $variable in the build's cache"
  resolved="$(ldd "$program")"
  for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path="$(awk -v lib="$library" '$1 == lib && $2 == "=>" { print $3 }' <<<"$resolved")"
    [ -n "$path" ] || fail "$library, which $program needs, is not found on this machine"
    owner="$( (dpkg -S "$path" || dpkg -S "$(readlink -f "$path")") 2>/dev/null | head -n1 | cut -d: -f1)"
    [ -n "$owner" ] || fail "no package holds $path ($library, needed by $program)"
    grep -Eq "(^|, )$owner( |,|$)" <<<"$depends" ||
      fail "Depends lacks $owner ($library, needed by the embedded $(basename "$program")): $depends"
  done
done

contents="$(dpkg-deb --contents "$deb" | sed -E 's/^([^ ]+ +){5}//')"
for path in ./opt/tessarine/tessarine ./opt/tessarine/HAND-M.CUR ./opt/tessarine/drag.ico \
            ./usr/share/applications/example.velmora.Tessarine.desktop \
            ./usr/share/metainfo/example.velmora.Tessarine.metainfo.xml \
            ./usr/share/icons/hicolor/48x48/apps/tessarine.png \
            ./usr/share/icons/hicolor/256x256/apps/tessarine.png \
            ./usr/share/man/man1/tessarine.1.gz ./usr/share/doc/tessarine/copyright; do
  grep -qxF "$path" <<<"$contents" || fail "package lacks $path"
done
grep -q '^./opt/tessarine/Samples/.*\.flac$' <<<"$contents" || fail "package lacks the sample files"
grep -qxF './usr/bin/tessarine -> /opt/tessarine/tessarine' <<<"$contents" ||
  fail "launcher link on the PATH"

# The description speaks of both ways to convert.
description="$(dpkg-deb --field "$deb" Description)"
grep -q -- '--convert' <<<"$description" || fail "the Description lacks --convert: $description"
grep -q 'window' <<<"$description" || fail "the Description lacks the window: $description"

# The program is built hardened, as Debian builds its packages: a
# position-independent executable, relocations read-only and bound at start,
# checked C library calls and the stack protector.
dpkg-deb -x "$deb" "$out/root"
program="$out/root/opt/tessarine/tessarine"
metainfo="$out/root/usr/share/metainfo/example.velmora.Tessarine.metainfo.xml"
grep -q -- '--convert' "$metainfo" || fail "the metainfo lacks --convert"
grep -q 'ID3v2.3 frames' "$metainfo" || fail "the metainfo does not say how the tags are kept"
readelf -h "$program" | grep -Eq 'Type: +DYN' || fail "the program is no PIE"
readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "the program lacks RELRO"
readelf -dW "$program" | grep -Eq '\(FLAGS\) +BIND_NOW|Flags:.* NOW' || fail "the program lacks BIND_NOW"
symbols="$(readelf -sW --dyn-syms "$program")"
grep -Eq ' __[a-z_]+_chk(@|$)' <<<"$symbols" || fail "the program calls no checked functions"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "the program lacks the stack protector"

# Lintian at its most particular (pedantic and informational tags too): each
# tag it still gives is overridden in the package, with its reason beside it.
if command -v lintian >/dev/null; then
  findings="$(lintian --pedantic -I "$deb" 2>&1 | grep -E '^[EWIP]: ' || true)"
  [ -z "$findings" ] || fail "lintian: $findings"
fi
echo "package ok: $(basename "$deb")"
