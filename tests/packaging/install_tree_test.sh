#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a desktop and udev will read there.
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"
id=io.github.rotavisor.Rotavisor

for program in rotavisor rotavisor-cli rotavisor-motor-sim; do
  [ -x "$root/bin/$program" ] || fail "bin/$program is missing"
done
"$root/bin/rotavisor-cli" --version | grep -qx "rotavisor-cli [0-9.]*" || fail "rotavisor-cli --version"

# The stand-in libusb must never be where the loader looks for the real one.
sim=$(find "$dest" -name 'libusb-1.0.so*' -print)
[ -n "$sim" ] || fail "the emulated USB device library is not installed"
for f in $sim; do
  case "$f" in
    "$root"/lib/x86_64-linux-gnu/rotavisor/*|"$root"/lib/*/rotavisor/*|"$root"/lib/rotavisor/*) ;;
    *) fail "emulated libusb outside the private folder: ${f#$dest}" ;;
  esac
done
[ -z "$(find "$root/bin" -name 'libusb*')" ] || fail "a libusb next to the programs would be loaded first"

desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop file"
grep -qx 'StartupWMClass=rotavisor' "$root/share/applications/$id.desktop" || fail "StartupWMClass"
appstreamcli validate --no-net --explain "$root/share/metainfo/$id.metainfo.xml" || fail "metainfo"

rule="$root/lib/udev/rules.d/70-rotavisor.rules"
[ -f "$rule" ] || fail "udev rule missing"
grep -q 'ATTRS{idVendor}=="1209", ATTRS{idProduct}=="0d32", TAG+="uaccess"' "$rule" || fail "udev rule content"

[ -f "$root/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "scalable icon"
for size in 16 24 32 48 64 128 256 512; do
  png="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || fail "icon ${size}x${size} missing"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "icon ${size}x${size} has the wrong size: $(file -b "$png")"
done

for page in rotavisor rotavisor-cli rotavisor-motor-sim; do
  [ -f "$root/share/man/man1/$page.1.gz" ] || fail "man page $page.1.gz missing"
done
# The man page is the program's own help: every option --help lists appears in it.
# (grep reads to the end: with pipefail, a grep -q that stops at the first match leaves sed
# writing into a closed pipe once the page is longer than one pipe buffer, and that fails.)
for opt in $("$root/bin/rotavisor-cli" --help | grep -oE '^  --?[a-z-]+' | tr -d ' '); do
  zcat "$root/share/man/man1/rotavisor-cli.1.gz" | sed 's/\\-/-/g' | grep -- "$opt" >/dev/null || fail "man page lacks $opt"
done
echo "installed tree OK"
