#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the build into a scratch prefix and checks the two executables and the manual page,
# which must render without a warning.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
for program in studio2dump studio2dump-sim; do
  [ -x "$prefix/bin/$program" ] || { echo "missing $prefix/bin/$program"; exit 1; }
done
for name in studio2dump studio2dump-sim; do
  page=$prefix/share/man/man1/$name.1
  [ -f "$page" ] || { echo "missing $page"; exit 1; }
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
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
echo "installed and rendered"
