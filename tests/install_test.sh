#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the build into a scratch tree (DESTDIR) and checks the executables (the programs
# named after the build, one a back end), the manual pages, which must render without a warning,
# and the udev rule, where udev reads rules.
set -eu
build=$1
shift
programs="$*"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr/local > /dev/null
prefix=$stage/usr/local
for program in $programs; do
  [ -x "$prefix/bin/$program" ] || { echo "missing $prefix/bin/$program"; exit 1; }
done
for name in $programs; do
  page=$prefix/share/man/man1/$name.1
  [ -f "$page" ] || { echo "missing $page"; exit 1; }
  warnings=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "groff: $warnings"; exit 1; }
  rendered=$(cd / && MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$rendered" ] || { echo "man -l $name.1: $rendered"; exit 1; }
  (cd / && MANWIDTH=80 man -l "$page" 2>/dev/null) | grep -q "EXIT STATUS" || { echo "man -l $name.1 lacks EXIT STATUS"; exit 1; }
done
# The page gives the settings as the installed program does.
version=$("$prefix/bin/studio2dump" --version)
address=${version#*port address }
address=${address%%,*}
factor=${version#*delay factor }
factor=${factor%)}
for name in studio2dump studio2dump-sim; do
  grep -qx ".BR $address ." "$prefix/share/man/man1/$name.1" ||
    { echo "$name.1 does not give the port address as --version does ($address)"; exit 1; }
  grep -qx ".BR $factor ." "$prefix/share/man/man1/$name.1" ||
    { echo "$name.1 does not give the delay factor as --version does ($factor)"; exit 1; }
done
# man finds the simulator's page by its own name, under the installed tree.
MANWIDTH=80 man -M "$prefix/share/man" studio2dump-sim 2>/dev/null | grep -q "studio2dump-sim" ||
  { echo "man studio2dump-sim finds no page"; exit 1; }
[ -f "$prefix/share/studio2dump/studio2.pvs" ] || { echo "the PulseView session set-up is missing"; exit 1; }
for file in __init__.py pd.py; do
  [ -f "$prefix/share/libsigrokdecode/decoders/studio2/$file" ] || { echo "the decoder's $file is missing"; exit 1; }
done
# The FTDI boards' and the GPIO header's rules, under the prefix where udev reads rules.
for rule in 60-studio2dump-ftdi.rules 61-studio2dump-ftdi-plugdev.rules 61-studio2dump-ftdi-uaccess.rules \
  60-studio2dump-gpio.rules 61-studio2dump-gpio-plugdev.rules 61-studio2dump-gpio-uaccess.rules; do
  rule=$prefix/lib/udev/rules.d/$rule
  [ -f "$rule" ] || { echo "the udev rule is missing: $rule"; exit 1; }
  if udevadm verify --help > /dev/null 2>&1; then
    udevadm verify "$rule" > /dev/null || { echo "udevadm verify refuses $rule"; exit 1; }
  fi
done
if [ -x "$build/studio2dump-ftdi" ]; then
  pause=$("$prefix/bin/studio2dump-ftdi" --version)
  pause=${pause#*pause }
  pause=${pause%% ns*}
  grep -qx ".B $pause" "$prefix/share/man/man1/studio2dump-ftdi.1" ||
    { echo "studio2dump-ftdi.1 does not give the pause as --version does ($pause)"; exit 1; }
fi
# The Arduino's firmware, where the program's advice and its page name it (where avr-gcc built it).
if [ -f "$build/studio2dump-arduino.hex" ]; then
  hex=$prefix/share/studio2dump/studio2dump-arduino.hex
  cmp -s "$build/studio2dump-arduino.hex" "$hex" || { echo "the firmware is not installed as $hex"; exit 1; }
  grep -q "share/studio2dump/studio2dump-arduino.hex" "$prefix/share/man/man1/studio2dump-arduino.1" ||
    { echo "studio2dump-arduino.1 does not name the installed firmware"; exit 1; }
fi
echo "installed and rendered"
