#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The packages on a fresh Debian 12: a root made by debootstrap (from the
# Debian archive: needs the network and a few minutes; run as root), where
# `apt-get install ./quelo_*.deb` (and the plug-in packages) brings in what
# they depend on, and `apt-get remove --purge` then `apt-get autoremove
# --purge` leave every file as it was before.
#
#   scripts/test-deb-chroot.sh [DEB_DIR]     (default out/deb, from make-deb.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
debs=$(realpath "${1:-out/deb}")
ls "$debs"/quelo_*.deb > /dev/null
[ "$(id -u)" = 0 ] || { echo "test-deb-chroot.sh: run as root (chroot, mounts)" >&2; exit 1; }

root=$(mktemp -d /var/tmp/quelo-chroot.XXXXXX)
cleanup() {
  for m in dev/pts dev proc sys; do umount "$root/$m" 2> /dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
debootstrap --variant=minbase bookworm "$root" "$mirror" > "$root.debootstrap.log" 2>&1 \
  || { tail -20 "$root.debootstrap.log" >&2; exit 1; }
rm -f "$root.debootstrap.log"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mkdir -p "$root/debs"
cp "$debs"/*.deb "$root/debs/"

# Every file's checksum (or link target), but the package tools' own
# records of what they did.
snapshot() {
  chroot "$root" sh -c 'find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /debs \
      -o -path /var/log -o -path /var/cache/apt -o -path /var/lib/apt -o -path /var/cache/man \
      -o -path /var/cache/debconf -o -path /tmp \) -prune -o -print0 |
    sort -z | xargs -0 sh -c '"'"'for f; do
      if [ -L "$f" ]; then echo "$f -> $(readlink "$f")";
      elif [ -f "$f" ]; then case $f in /var/lib/dpkg/*-old) ;; *) echo "$f $(md5sum < "$f" | cut -c1-32)";; esac;
      else echo "$f/"; fi; done'"'"' _' > "$1"
}
snapshot "$root/../before.$$"
cp "$root/etc/passwd" "$root/../passwd.$$"
mapfile -t packages < <(for deb in "$debs"/*.deb; do dpkg-deb -f "$deb" Package; done)
chroot "$root" apt-get update -qq
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  $(cd "$root/debs" && printf './debs/%s ' *.deb) > "$root/../install.$$" 2>&1 \
  || { tail -30 "$root/../install.$$" >&2; exit 1; }
echo "installed: ${packages[*]} ($(grep -c '^Setting up' "$root/../install.$$") packages set up)"
grep '^Processing triggers' "$root/../install.$$" | sort -u
chroot "$root" sh -c 'quelo --version && grep -c libpixbufloader-quelo.so \
  /usr/lib/*/gdk-pixbuf-2.0/2.10.0/loaders.cache && grep ":image/x-mag:" /usr/share/mime/globs2'
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq "${packages[@]}" \
  > /dev/null
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -qq > /dev/null
snapshot "$root/../after.$$"
# The system accounts that dependencies' maintainer scripts add (dbus's
# messagebus, say) stay after a purge, as Debian keeps them by design; so do
# the account files' backups, adduser's lock and dpkg's (empty) list of
# overrides.  Anything else that differs is left by the packages.
accounts='^[<>] /(etc/(passwd|group|shadow|gshadow)-?|run/adduser|var/lib/dpkg/statoverride) '
diff "$root/../before.$$" "$root/../after.$$" | grep '^[<>]' > "$root/../diff.$$" || true
if grep -Evq "$accounts" "$root/../diff.$$"; then
  echo "purged, but files differ:" >&2
  grep -Ev "$accounts" "$root/../diff.$$" | head -50 >&2
  status=1
else
  echo "purged: every file as it was, but the system accounts the dependencies added:"
  comm -13 <(cut -d: -f1 "$root/../passwd.$$" | sort) <(cut -d: -f1 "$root/etc/passwd" | sort) \
    | sed 's/^/  user /'
  status=0
fi
rm -f "$root/../before.$$" "$root/../after.$$" "$root/../diff.$$" "$root/../install.$$" \
  "$root/../passwd.$$"
exit $status
