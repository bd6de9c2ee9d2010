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
echo "$info" | grep -q '^ Package: tessarine$' || fail "package name"
depends="$(echo "$info" | sed -n 's/^ Depends: //p')"
for dep in ffmpeg lame fonts-liberation libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  echo "$depends" | grep -Eq "(^|, )$dep( |,|$)" || fail "Depends lacks $dep: $depends"
done

contents="$(dpkg-deb --contents "$deb" | awk '{print $6}')"
for path in ./opt/tessarine/tessarine ./opt/tessarine/HAND-M.CUR ./opt/tessarine/drag.ico \
            ./usr/share/applications/example.velmora.Tessarine.desktop \
            ./usr/share/metainfo/example.velmora.Tessarine.metainfo.xml \
            ./usr/share/icons/hicolor/48x48/apps/tessarine.png \
            ./usr/share/icons/hicolor/256x256/apps/tessarine.png \
            ./usr/share/man/man1/tessarine.1.gz ./usr/share/doc/tessarine/copyright; do
  echo "$contents" | grep -qxF "$path" || fail "package lacks $path"
done
echo "$contents" | grep -q '^./opt/tessarine/Samples/.*\.flac$' || fail "package lacks the sample files"
dpkg-deb --contents "$deb" | grep -q './usr/bin/tessarine -> /opt/tessarine/tessarine' ||
  fail "launcher link on the PATH"

if command -v lintian >/dev/null; then
  findings="$(lintian "$deb" 2>&1 | grep -E '^[EW]: ' || true)"
  [ -z "$findings" ] || fail "lintian: $findings"
fi
echo "package ok: $(basename "$deb")"
