#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build needs, when they are missing.
# As root it runs apt-get itself; otherwise through sudo.
# Usage: scripts/install-deps.sh [extra-package ...]
set -euo pipefail

# The window (xcb with MIT-SHM and xkbcommon on an X server, SDL2 for
# Wayland) and the terminal (libchafa) front ends; Xvfb, XTest,
# tmux and libsixel (to decode the terminal's sixels) for their tests.
# liblhasa and libarchive read LZH and ZIP archives; zlib deflates the ZIP
# archives the tests write, and jlha (jlha-utils, Debian's LHA packer)
# packs the -lh5- to -lh7- archives they read.  The image programs'
# plug-ins: gdk-pixbuf, Qt 6 and Qt 5, and for their tests
# gdk-pixbuf-thumbnailer, the shared MIME database's compiler, the viewers
# they are shown through (Eye of GNOME, Geeqie, lximage-qt, under a D-Bus
# session of their own) and Python's Qt bindings.  bubblewrap: the
# thumbnailer's test runs it in a sandbox like GNOME's; tumbler (with a
# D-Bus session and gdbus) runs it as Thunar asks; dosfstools and fusefat
# make the FAT folder the converter's tests write into (where the kernel
# mounts no vfat).  The static libraries of libarchive's compressors: the
# programs link them in, to start fast.  libdeflate compresses every PNG
# the programs write; Pillow (python3-pil) reads them back in the tests, a
# PNG reader that shares no code with libpng.  libwayland-dev: the window
# asks a Wayland compositor for its seat before SDL does; weston runs the
# window's Wayland tests.  The Debian packages' tools (scripts/make-deb.sh
# and its test): dpkg-dev, lintian, file, and the databases whose triggers
# the test sees fire (desktop-file-utils, man-db).  libimagequant:
# quelo-convert chooses the colours of full-colour pictures with it.
packages=(cmake g++ make pkg-config libpng-dev libgtest-dev libbenchmark-dev unifont
  libsdl2-dev libchafa-dev libx11-dev libxtst-dev xvfb xauth tmux libsixel-dev bubblewrap
  liblhasa-dev libarchive-dev zlib1g-dev jlha-utils nettle-dev liblzma-dev libzstd-dev libbz2-dev
  libgdk-pixbuf-2.0-dev qt6-base-dev libgdk-pixbuf2.0-bin shared-mime-info qtbase5-dev
  eog geeqie lximage-qt dbus-daemon python3-pyqt5 python3-pyqt6 libdeflate-dev
  python3-pil libwayland-dev weston dpkg-dev lintian file desktop-file-utils man-db
  libimagequant-dev libxcb1-dev libxcb-shm0-dev libxkbcommon-x11-dev
  tumbler libglib2.0-bin dosfstools fusefat
  # imlib2 and GIMP 2.10 for their plug-ins; feh, nsxiv, GIMP and ImageMagick for their tests
  libimlib2-dev libgimp2.0-dev feh nsxiv gimp imagemagick
  "$@")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  apt=(apt-get)
else
  apt=(sudo apt-get)
fi
echo "Installing: ${missing[*]}"
"${apt[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
