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

if command -v lintian >/dev/null; then
  findings="$(lintian "$deb" 2>&1 | grep -E '^[EW]: ' || true)"
  [ -z "$findings" ] || fail "lintian: $findings"
fi
echo "package ok: $(basename "$deb")"
