# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by .ci/arm and .ci/fresh: another Debian architecture's programs run on this amd64 machine
# under qemu-user, through binfmt_misc, as on that architecture itself. foreign_register ARCH sets
# up what is missing (qemu-user-static, binfmt_misc mounted, ARCH's entry); foreign_restore takes
# back what it set up, and nothing else. Needs root.

foreign_added=() foreign_mounted="" foreign_qemu="" foreign_replaced=()

# ARCH's name for qemu and its GNU triplet, into qemu and triplet.
foreign_names() {
  case $1 in
  arm64) qemu=aarch64 triplet=aarch64-linux-gnu ;;
  armhf) qemu=arm triplet=arm-linux-gnueabihf ;;
  *) echo "no such architecture here: $1 (arm64 or armhf)" >&2; return 1 ;;
  esac
}

# foreign_register ARCH [setuid]: with setuid, a set-user-ID program of ARCH's (sudo in a root of
# that architecture) runs with its owner's rights, as on the architecture itself (binfmt_misc's
# flag C); an entry there already without it is set so until foreign_restore.
foreign_register() {
  local qemu triplet entry conf replaced
  foreign_names "$1" || return 1
  if ! dpkg-query -W -f='${Status}' qemu-user-static 2> /dev/null | grep -q "install ok installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends qemu-user-static > /dev/null
    foreign_qemu=yes
  fi
  if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    foreign_mounted=yes
  fi
  entry=/proc/sys/fs/binfmt_misc/qemu-$qemu conf=/usr/lib/binfmt.d/qemu-$qemu.conf
  replaced=""
  if [ -e "$entry" ] && [ "${2:-}" = setuid ] && ! grep -q '^flags: .*C' "$entry"; then
    echo -1 > "$entry"
    replaced=yes
    foreign_replaced+=("$qemu")
  fi
  if [ ! -e "$entry" ]; then
    if [ "${2:-}" = setuid ]; then sed 's/:\([A-Z]*\)$/:\1C/' "$conf"; else cat "$conf"; fi > /proc/sys/fs/binfmt_misc/register
    [ -n "$replaced" ] || foreign_added+=("qemu-$qemu")
  fi
}

foreign_restore() {
  local entry qemu
  for entry in "${foreign_added[@]}"; do echo -1 > "/proc/sys/fs/binfmt_misc/$entry"; done
  foreign_added=()
  # An entry that was there before is put back, as its package registers it.
  for qemu in "${foreign_replaced[@]}"; do
    echo -1 > "/proc/sys/fs/binfmt_misc/qemu-$qemu"
    cat "/usr/lib/binfmt.d/qemu-$qemu.conf" > /proc/sys/fs/binfmt_misc/register
  done
  foreign_replaced=()
  [ -z "$foreign_mounted" ] || umount /proc/sys/fs/binfmt_misc
  foreign_mounted=""
  [ -z "$foreign_qemu" ] || DEBIAN_FRONTEND=noninteractive apt-get purge -y -q qemu-user-static > /dev/null 2>&1
  foreign_qemu=""
}
