#!/bin/sh
# A Windows program on a console under Wine shows a name outside ASCII as it is:
# script(1) gives Wine a terminal, whose console then takes what the program
# writes. The C runtime's bytes, one at a time, showed "ä" as "Ã¤".
#
#   tests/wine_console.sh EMULATOR SHAPETOOL_EXE
set -eu
emulator=$1
shapetool=$2
work=$(mktemp -d /tmp/shapetools-console.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The console's own escape sequences (cursor moves, colours) are taken out.
LC_ALL=C.UTF-8 script -qec "$emulator $shapetool info fehlt-ä.shp" /dev/null </dev/null |
  perl -pe 's/\e\[[0-9;?]*[a-zA-Z]//g; s/\e\][^\a]*\a//g' >shown || true
expected='shapetool: fehlt-ä.shp: cannot read the shape file'
if ! grep -qF "$expected" shown; then
  echo "the console did not show: $expected"
  echo "it showed:"; cat shown
  exit 1
fi
echo "shown on the console: $(grep -F "$expected" shown | tr -d '\r')"
