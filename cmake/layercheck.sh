#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Compiles one source of a layer, then refuses the object if it read a header of the tree from a
# folder its layer may not use, however the include was written ("../run/dump.h", an absolute
# path, a link): the compiler's own list of the files it read is what is judged.
# usage: layercheck.sh SOURCE-ROOT FOLDER[:FOLDER...] COMPILER ARGUMENTS...
# The allowed folders are named relative to SOURCE-ROOT; CMake runs this as the compiler launcher.
root=$1 allowed=$2
shift 2
"$@" || exit
object= depfile= source= previous=
for argument; do
  case $previous in
    -o) object=$argument ;;
    -MF) depfile=$argument ;;
    -c) source=$argument ;;
  esac
  previous=$argument
done
[ -n "$depfile" ] && [ -f "$depfile" ] || { echo "layercheck: the compiler wrote no dependency file" >&2; exit 1; }
root=$(realpath -m "$root")
# The seam (port/portio.h) is the engine's and the wires': the run, the image files, the adapter
# model and the helpers reach the lines only through the engine, though they may use its folder.
# (A test, compiled with a layer's folders, may drive the seam: it stands in for a wire.)
seamless=
case ${allowed%%:*} in run | image | adapter | util) seamless=yes ;; esac
case $(realpath -m "$source") in "${root%/*}"/tests/*) seamless= ;; esac
# The dependency file: "object: source header header \" over several lines.
wrong=$(sed -e 's/^[^:]*: *//' -e 's/\\$//' "$depfile" | tr ' ' '\n' | grep . | xargs realpath -m -- |
  while read -r file; do
    case $file in "$root"/*) ;; *) continue ;; esac
    folder=${file#"$root"/}
    folder=${folder%/*}
    if [ -n "$seamless" ] && [ "$folder/${file##*/}" = port/portio.h ]; then echo "$file"; continue; fi
    case ":$allowed:" in *":$folder:"*) ;; *) echo "$file" ;; esac
  done)
if [ -n "$wrong" ]; then
  rm -f "$object"
  for file in $wrong; do
    case $file in
    */port/portio.h) echo "layercheck: ${object:-the object} reads $file, the seam, which only the engine and the wires may" >&2 ;;
    *) echo "layercheck: ${object:-the object} reads $file; this layer may use only: $allowed" >&2 ;;
    esac
  done
  exit 1
fi
