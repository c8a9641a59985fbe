#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Each back end's Debian packages (the rows' DEBIAN, after the control file) are among the source
# package's Build-Depends: a clean package build that lacked one would leave its program out.
set -eu
control=$1
shift
# The Build-Depends field, its continuation lines with it, one package a line, without the
# architecture it is taken for (gcc-avr:native, a tool of the build machine's in a cross build).
depends=$(awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
	on && /^[ \t]/ { print; next } { on = 0 }' "$control" | tr ',' '\n' | awk '{ sub(/:.*/, "", $1); print $1 }')
for package; do
  echo "$depends" | grep -qx "$package" || { echo "debian/control's Build-Depends lack $package"; exit 1; }
done
echo "Build-Depends name every back end's packages: $*"
