#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The imlib2 loader, ImageMagick's delegates and the GIMP plug-in, each
# loading a MAG (or MKI) picture shown at 640x400, side by side with the
# same program loading the same picture as PNG (quelo-convert's indexed
# PNG of the same pixels), through bench/scripts/interleave.py: the
# commands take turns, the pictures in rotation from samples/,
# ../shared/independent-pictures and ../shared/real-pictures (copied to a
# fresh folder), and each ratio is the median of the rounds' ratios to the
# PNG.
#   - imlib2: a tiny C program linking imlib2 that loads the file, pixels
#     and all, with every loader Debian installs on imlib2's path (as a
#     user has it) and with only this loader and the PNG loader; and the
#     same program loading all the pictures in one process;
#   - feh showing the picture in a window (Xvfb) and quitting;
#   - ImageMagick: convert PICTURE out.png, identify PICTURE, and convert
#     through a delegate that only copies a ready PNG (the floor of any
#     delegate);
#   - GIMP: batch runs (gimp -i) opening every picture of the rotation, and
#     opening none;
#   - peak memory (maximum resident size) of the imlib2 program.
# Usage: bench/scripts/plugins.sh [BUILD_DIR] [ROUNDS]   (default: build, 40)
set -euo pipefail
root=$(realpath "$(dirname "$0")/../..")
build=$(realpath "${1:-build}")
rounds=${2:-40}
shared=$root/../shared
[ -d "$shared" ] || shared=$root/../../shared
interleave() { python3 "$root/bench/scripts/interleave.py" "$@"; }

work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb"; rm -rf "$work"' EXIT

# The pictures shown at 640x400: MAG (two of them 200-line pictures of
# 640x200), then MKI; and the real pictures, whatever their size.  Each is
# copied under a lower-case name, its PNG beside it.
mag=(samples/sunset.mag samples/bars200.mag
  independent-pictures/plasma_640x400_16.mag independent-pictures/plasma_640x400_256.mag
  independent-pictures/tiles_640x400_16_every_code.mag
  independent-pictures/plasma_640x200_16_200line.mag)
mki=(samples/night.mki samples/tiles.mki independent-pictures/plasma_mki_a.mki
  independent-pictures/blocks_mki_b.mki independent-pictures/blocks_mki_a_spare_bits.mki)
real=(real-pictures/MOYO.MAG real-pictures/TITLE.MAG)
mkdir "$work/pics" "$work/out"
copy() {  # LIST_FILE PICTURE...: copies them, their stems into LIST_FILE
  local list=$1 p from name
  shift
  for p in "$@"; do
    case $p in samples/*) from=$root/$p ;; *) from=$shared/$p ;; esac
    [ -f "$from" ] || { echo "missing $from" >&2; exit 1; }
    name=$(basename "$p" | tr 'A-Z' 'a-z')
    cp "$from" "$work/pics/$name"
    echo "${name%.*}" >>"$list"
  done
}
copy "$work/mag.items" "${mag[@]}"
copy "$work/mki.items" "${mki[@]}"
copy "$work/real.items" "${real[@]}"
"$build/quelo-convert" -o "$work/pics" "$work/pics" >/dev/null

cat >"$work/load.c" <<'EOF'
/* Loads each file named, pixels and all, through imlib2; status 1 when one fails. */
#include <Imlib2.h>
int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        Imlib_Image image = imlib_load_image_immediately_without_cache(argv[i]);
        if (!image) { status = 1; continue; }
        imlib_context_set_image(image);
        if (!imlib_image_get_data_for_reading_only()) status = 1;
        imlib_free_image();
    }
    return status;
}
EOF
cc -O2 -o "$work/load" "$work/load.c" $(pkg-config --cflags --libs imlib2)
own_name() {  # STEM: the picture's own file, STEM.mag or STEM.mki
  if [ -f "$work/pics/$1.mki" ]; then echo "$1.mki"; else echo "$1.mag"; fi
}
load=$work/load
every="IMLIB2_LOADER_PATH=$build/plugins/imlib2/loaders:*"
mkdir "$work/two-loaders"
ln -s "$build/plugins/imlib2/loaders/quelo.so" \
  "$(pkg-config --variable=libdir imlib2)/imlib2/loaders/png.so" "$work/two-loaders/"
two="IMLIB2_LOADER_PATH=$work/two-loaders"
cd "$work/pics"

echo "== imlib2: the program loading one picture, every loader on imlib2's path =="
interleave -r "$rounds" --items "$work/mag.items" "png=$every $load {}.png" "mag=$every $load {}.mag"
interleave -r "$rounds" --items "$work/mki.items" "png=$every $load {}.png" "mki=$every $load {}.mki"
interleave -r "$rounds" --items "$work/real.items" "png=$every $load {}.png" "real mag=$every $load {}.mag"
echo "== imlib2: the program loading one picture, only this loader and png.so =="
interleave -r "$rounds" --items "$work/mag.items" "png=$two $load {}.png" "mag=$two $load {}.mag"
echo "== imlib2: all 13 pictures ten times in one process, every loader =="
all=$(cat "$work/mag.items" "$work/mki.items" "$work/real.items")
pngs=$(for i in $(seq 10); do for s in $all; do printf '%s.png ' "$s"; done; done)
pictures=$(for i in $(seq 10); do for s in $all; do printf '%s ' "$(own_name "$s")"; done; done)
interleave -r $((rounds / 4 > 5 ? rounds / 4 : 5)) "png=$every $load $pngs" "mag and mki=$every $load $pictures"

if command -v Xvfb >/dev/null && command -v feh >/dev/null; then
  Xvfb :97 -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  echo "== feh showing one picture in a window and quitting =="
  feh="DISPLAY=:97 $every feh -D 0.01 --on-last-slide quit"
  interleave -r "$rounds" --items "$work/mag.items" "png=$feh {}.png" "mag=$feh {}.mag"
fi

delegates="MAGICK_CONFIGURE_PATH=$build/plugins/imagemagick"
echo "== ImageMagick 6: convert PICTURE out.png =="
interleave -r "$rounds" --items "$work/mag.items" "png=$delegates /usr/bin/convert {}.png $work/out/{n}-png.png" \
  "mag=$delegates /usr/bin/convert {}.mag $work/out/{n}-mag.png"
interleave -r "$rounds" --items "$work/mki.items" "png=$delegates /usr/bin/convert {}.png $work/out/{n}-png.png" \
  "mki=$delegates /usr/bin/convert {}.mki $work/out/{n}-mki.png"
echo "== ImageMagick 6: identify PICTURE =="
interleave -r "$rounds" --items "$work/mag.items" "png=$delegates /usr/bin/identify {}.png" \
  "mag=$delegates /usr/bin/identify {}.mag"
# The floor of any delegate: one that only copies a ready PNG (cat),
# sunset.png for sunset.mag, beside this delegate on the same picture.
mkdir "$work/cat-delegate"
sed "s|&quot;[^;]*quelo-convert&quot; - &lt; &quot;%i&quot;|cat $work/pics/sunset.png|" \
  "$build/plugins/imagemagick/delegates.xml" >"$work/cat-delegate/delegates.xml"
echo "== ImageMagick 6: convert sunset, this delegate and one that only copies the PNG =="
interleave -r "$rounds" "png=$delegates /usr/bin/convert sunset.png $work/out/{n}-png.png" \
  "mag=$delegates /usr/bin/convert sunset.mag $work/out/{n}-mag.png" \
  "cat delegate=MAGICK_CONFIGURE_PATH=$work/cat-delegate /usr/bin/convert sunset.mag $work/out/{n}-cat.png"

if command -v gimp >/dev/null; then
  mkdir -p "$work/gimp/gradients"
  printf '(plug-in-path "%s:${gimp_plug_in_dir}/plug-ins")\n' "$build/plugins/gimp/plug-ins" \
    >"$work/gimp/gimprc"
  open_all() {  # png | own: a Script-Fu file opening each picture of mag and mki in that form
    local s f
    for s in $(cat "$work/mag.items" "$work/mki.items"); do
      f=$s.png
      [ "$1" = own ] && f=$(own_name "$s")
      printf '(gimp-image-delete (car (gimp-file-load RUN-NONINTERACTIVE "%s" "%s")))\n' "$f" "$f"
    done
  }
  open_all png >"$work/gimp-png.scm"
  open_all own >"$work/gimp-mag.scm"
  : >"$work/gimp-none.scm"
  gimp_run() { echo "GIMP2_DIRECTORY=$work/gimp gimp -i -d -f -s -b '(load \"$1\")' -b '(gimp-quit 0)'"; }
  eval "$(gimp_run "$work/gimp-none.scm")" >/dev/null 2>&1  # the first start queries the plug-ins
  echo "== GIMP 2.10: a batch run opening the 11 pictures, and one opening none =="
  interleave -r $((rounds / 8 > 3 ? rounds / 8 : 3)) -w 1 "png=$(gimp_run "$work/gimp-png.scm")" \
    "mag and mki=$(gimp_run "$work/gimp-mag.scm")" "none=$(gimp_run "$work/gimp-none.scm")" |
    tee "$work/gimp.txt"
  awk '/^png / {p = $3} /^mag and mki / {m = $5} /^none / {n = $3}
    END {printf "one picture opened (the run less the empty one, / 11): PNG %.1f ms, MAG/MKI %.1f ms, %.3f\n",
      (p - n) / 11, (m - n) / 11, (m - n) / (p - n)}' "$work/gimp.txt"
fi

echo
echo "== peak memory (maximum resident size) of the imlib2 program, every loader =="
export IMLIB2_LOADER_PATH="$build/plugins/imlib2/loaders:*"
for p in sunset.mag sunset.png; do
  printf '  %-44s %6d KiB\n' "$p" "$(/usr/bin/time -f %M "$load" "$p" 2>&1 >/dev/null | tail -1)"
done
# The largest picture the loader takes, 8192 x 8192 in 256 colours, in a
# sparse file of 2 GiB (flags of 0: every cell from the pixel data, which
# reads as 0), and a claim of 16384 x 16384 that it refuses.
sparse() {  # NAME WIDTH HEIGHT: a MAG header of 256 colours and a hole
  local name=$1 w=$2 h=$3
  {
    printf 'MAKI02  QLO quelo             \x1a'
    printf '\x00\x00\x00\x80\x00\x00\x00\x00'
    printf "\\x$(printf %02x $(((w - 1) & 255)))\\x$(printf %02x $(((w - 1) >> 8)))"
    printf "\\x$(printf %02x $(((h - 1) & 255)))\\x$(printf %02x $(((h - 1) >> 8)))"
    printf '\x20\x03\x00\x00\x20\x03\x00\x00\x00\x00\x00\x00\x20\x03\x00\x00\x00\x00\x00\x00'
    head -c 768 /dev/zero
  } >"$name"
  truncate -s 2G "$name"
}
sparse big.mag 8192 8192
sparse huge.mag 16384 16384
for p in big.mag huge.mag; do
  outcome=loaded
  /usr/bin/time -o "$work/time" -f '%M %e' "$load" "$p" || outcome=refused
  read -r kib seconds < <(tail -1 "$work/time")
  side=8192
  [ "$p" = huge.mag ] && side=16384
  printf '  %-44s %6d KiB in %s s, %s\n' "$p (sparse 2 GiB, $side x $side)" "$kib" "$seconds" "$outcome"
done
