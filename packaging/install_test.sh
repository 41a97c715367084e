#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages, built from a build tree, checked by lintian, then
# installed with dpkg and purged in a throwaway root: a mount namespace of
# its own in which /usr, /etc and /var are overlays on the system's, so that
# nothing reaches the real system.  Installed, the triggers of gdk-pixbuf,
# shared-mime-info, desktop-file-utils and man-db must have brought their
# caches up to date, and the programs and the loader must work from /usr;
# purged, every file must be as it was.
#
#   packaging/install_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2> /dev/null || gcc -print-multiarch)
loaders_cache=/usr/lib/$multiarch/gdk-pixbuf-2.0/2.10.0/loaders.cache

# Inside the namespace, the overlays mounted: install, look, purge.
if [ "${1:-}" = --inside ]; then
  debs=$2 sample=$3 scratch=$4 mki_sample=$5
  for dir in /usr /etc /var; do
    [ "$(findmnt -n -o FSTYPE --target "$dir")" = overlay ] || fail "$dir is not an overlay"
  done
  mapfile -t packages < <(for deb in "$debs"/*.deb; do dpkg-deb -f "$deb" Package; done)
  dpkg -i "$debs"/*.deb > "$scratch/dpkg-install.log" 2>&1 \
    || { cat "$scratch/dpkg-install.log" >&2; fail "dpkg -i"; }

  # The triggers fired: each cache names what the packages brought.
  grep -q '^[0-9]*:image/x-mag:\*\.max$' /usr/share/mime/globs2 || fail "the MIME database lacks *.max"
  grep -q '^[0-9]*:image/x-mki:\*\.mki$' /usr/share/mime/globs2 || fail "the MIME database lacks *.mki"
  grep -aq 'MAKI01A ' /usr/share/mime/magic || fail "the MIME database lacks MKI's magic"
  grep -q '^image/x-mag=.*quelo\.desktop' /usr/share/applications/mimeinfo.cache \
    || fail "the desktop database does not open MAG files with quelo.desktop"
  [ "$(whatis -l quelo 2> /dev/null | cut -d' ' -f1)" = quelo ] \
    || fail "the man-db index does not know quelo(1)"
  # libmagic types the pictures with the installed fragment before its own database.
  for picture in "$sample" "$mki_sample"; do
    type=$(MAGIC=/usr/share/quelo/quelo.magic:/etc/magic:/usr/share/misc/magic \
      file -b --mime-type "$picture")
    case $picture in *.mki) want=image/x-mki ;; *) want=image/x-mag ;; esac
    [ "$type" = "$want" ] || fail "libmagic types $picture as $type"
  done
  /usr/bin/quelo --version > /dev/null || fail "quelo --version"
  QUELO_DISPLAY=none /usr/bin/quelo -i "$sample" > /dev/null || fail "quelo shows a picture"
  /usr/bin/quelo-thumbnailer -s 64 "$sample" "$scratch/thumbnail.png" \
    || fail "quelo-thumbnailer"
  if [[ " ${packages[*]} " == *" quelo-gdk-pixbuf "* ]]; then
    grep -q libpixbufloader-quelo.so "$loaders_cache" || fail "the loaders' cache lacks the loader"
    # The system's gdk-pixbuf, by the cache and the MIME database alone.
    env -u GDK_PIXBUF_MODULE_FILE -u XDG_DATA_DIRS gdk-pixbuf-thumbnailer -s 64 "$sample" \
      "$scratch/pixbuf.png" || fail "gdk-pixbuf-thumbnailer does not read the picture"
  fi

  # imlib2, GIMP and ImageMagick find what the packages put in their places.
  if [[ " ${packages[*]} " == *" quelo-imlib2 "* ]] && command -v feh > /dev/null; then
    [ "$(env -u IMLIB2_LOADER_PATH feh -l "$sample" 2> /dev/null | awk 'NR == 2 {print $2}')" = mag ] \
      || fail "feh does not read the picture through the installed imlib2 loader"
  fi
  if [[ " ${packages[*]} " == *" quelo-gimp "* ]] && command -v gimp > /dev/null; then
    mkdir -p "$scratch/gimp/gradients"
    GIMP2_DIRECTORY=$scratch/gimp gimp -i -d -f -s -b "(let ((i (car (gimp-file-load \
      RUN-NONINTERACTIVE \"$sample\" \"$sample\")))) (gimp-file-save RUN-NONINTERACTIVE i \
      (car (gimp-image-get-active-drawable i)) \"$scratch/exported.mki\" \"$scratch/exported.mki\") \
      (gimp-image-delete i))" -b "(gimp-quit 0)" > "$scratch/gimp.log" 2>&1 \
      && grep -q "batch command executed successfully" "$scratch/gimp.log" \
      || { cat "$scratch/gimp.log" >&2; fail "GIMP does not open and export the picture with the installed plug-in"; }
    [ "$(head -c 7 "$scratch/exported.mki")" = MAKI01A ] || [ "$(head -c 7 "$scratch/exported.mki")" = MAKI01B ] \
      || fail "GIMP's export through the installed plug-in wrote no MKI picture"
  fi
  if [ -x /usr/bin/identify ]; then
    [ "$(env -u MAGICK_CONFIGURE_PATH /usr/bin/identify -format '%w %h' "$sample" 2> /dev/null)" = "640 400" ] \
      || fail "ImageMagick does not read the picture through the installed delegates"
  fi

  dpkg --purge "${packages[@]}" > "$scratch/dpkg-purge.log" 2>&1 \
    || { cat "$scratch/dpkg-purge.log" >&2; fail "dpkg --purge"; }
  ! grep -q 'image/x-mag' /usr/share/mime/globs2 || fail "purged, the MIME database keeps MAG"
  ! grep -q libpixbufloader-quelo.so "$loaders_cache" || fail "purged, the loaders' cache keeps it"
  exit 0
fi

[ "$(id -u)" = 0 ] || fail "needs root (a mount namespace with overlays, dpkg): run it as root, as CI does"
source_dir=$(realpath "$1") build=$(realpath "$2") work=$(realpath -m "$3")
rm -rf "$work"
mkdir -p "$work/debs" "$work/scratch"

QUELO_DEB_PREBUILT=1 BUILD_DIR=$build "$source_dir/scripts/make-deb.sh" "$work/debs" \
  > "$work/make-deb.log" 2>&1 || { cat "$work/make-deb.log" >&2; fail "make-deb.sh"; }
ls "$work"/debs/quelo_*.deb > /dev/null || fail "no package quelo"

# lintian: no error.  A build tree for the tests links libpng, zlib and the
# archive libraries in (to start fast), which lintian counts as errors and
# make-deb.sh's own build does not do: those two tags are left out here.
lintian --suppress-tags embedded-library,statically-linked-binary "$work"/debs/*.deb \
  > "$work/lintian.log" 2>&1 || true
if grep '^E:' "$work/lintian.log" >&2; then fail "lintian reports errors"; fi

# The namespace: overlays on /usr, /etc and /var, their changes in upper/.
for dir in usr etc var; do mkdir -p "$work/upper/$dir" "$work/overlay-work/$dir"; done
unshare --mount --propagation private -- bash -c '
  set -e
  for dir in usr etc var; do
    mount -t overlay overlay \
      -o lowerdir=/$dir,upperdir="$1/upper/$dir",workdir="$1/overlay-work/$dir" /$dir
  done
  exec bash "$2" --inside "$1/debs" "$3" "$1/scratch" "$4"
' _ "$work" "$0" "$source_dir/samples/sunset.mag" "$source_dir/samples/night.mki"

# Purged, every file as it was: the overlays' upper layers hold only what
# the install and purge changed.  dpkg's and man-db's own records of what
# was done (logs, the status file's backup, the index) may differ.
changed=0
while IFS= read -r -d '' path; do
  relative=${path#"$work/upper"}
  case $relative in
    /var/log/* | /var/lib/dpkg/*-old | /var/lib/dpkg/lock* | /var/lib/dpkg/triggers/* | \
      /var/cache/man/* | /var/cache/ldconfig/*) continue ;;
  esac
  if [ -c "$path" ]; then
    echo "removed by the install and purge: $relative" >&2
    changed=1
  elif [ -d "$path" ]; then
    [ -d "$relative" ] || { echo "left behind: $relative/" >&2; changed=1; }
  elif [ ! -e "$relative" ] && [ ! -L "$relative" ]; then
    echo "left behind: $relative" >&2
    changed=1
  elif ! cmp -s "$path" "$relative"; then
    echo "changed: $relative" >&2
    changed=1
  fi
done < <(find "$work/upper" -mindepth 2 -print0)
[ $changed = 0 ] || fail "the system is not as it was after the purge"
rm -rf "$work"
echo "packages installed and purged: the system as it was"
