#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# A build setting refused by the settings check, with WORDS in its message (an extended regular
# expression; CMake folds its messages, so the lines are joined first), and every -D setting the
# message advises accepted by the same check.
#
#   settings_refused.sh CMAKE SETTINGS_CMAKE NAME=VALUE WORDS
cmake=$1 check=$2 setting=$3 words=$4
defaults="-DSTUDIO2DUMP_PORT=0x378 -DSTUDIO2DUMP_DELAYTIME=5000"
if said=$("$cmake" $defaults -D"$setting" -P "$check" 2>&1); then
  echo "$setting was accepted"
  exit 1
fi
said=$(printf '%s' "$said" | tr -s ' \n' '  ')
printf '%s\n' "$said"
printf '%s' "$said" | grep -qE -- "is '[^']*': .*$words" || { echo "no '$words' in the message"; exit 1; }
for advice in $(printf '%s' "$said" | grep -oE -- '-DSTUDIO2DUMP_[A-Z]+=[0-9A-Za-z]+'); do
  "$cmake" $defaults "$advice" -P "$check" > /dev/null 2>&1 || { echo "the advice $advice is refused"; exit 1; }
done
