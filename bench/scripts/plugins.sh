#!/usr/bin/env bash
# The imlib2 loader, ImageMagick's delegates and the GIMP plug-in, each
# loading a MAG (or MKI) picture shown at 640x400, side by side with the
# same program loading the same picture as PNG (quelo-convert's indexed
# PNG of the same pixels).  The pictures are taken in rotation from
# samples/, ../shared/independent-pictures and ../shared/real-pictures,
# copied to a fresh folder.  The two commands of a pair run one after the
# other, in alternating order, and the figure is the median of the pairs'
# ratios (with the medians of the times), so that the busy machine's swings
# fall on both alike.
#   - imlib2: a tiny C program linking imlib2 that loads the file, pixels
#     and all, with every loader Debian installs on imlib2's path (as a
#     user has it) and with only this loader and the PNG loader;
#     and the same program loading all the pictures in one process;
#   - feh showing the picture in a window (Xvfb) and quitting;
#   - ImageMagick: convert PICTURE out.png, identify PICTURE;
#   - GIMP: one batch run (gimp -i) opening every picture of the rotation;
#   - peak memory (maximum resident size) of the imlib2 program.
# Usage: bench/scripts/plugins.sh [BUILD_DIR] [PAIRS]   (default: build, 40)
set -euo pipefail
root=$(realpath "$(dirname "$0")/../..")
build=$(realpath "${1:-build}")
pairs=${2:-40}
shared=$root/../shared
[ -d "$shared" ] || shared=$root/../../shared

work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb"; rm -rf "$work"' EXIT

# The pictures shown at 640x400: MAG (two of them 200-line pictures of
# 640x200), then MKI; and the real pictures, whatever their size.
mag=(samples/sunset.mag samples/bars200.mag
  independent-pictures/plasma_640x400_16.mag independent-pictures/plasma_640x400_256.mag
  independent-pictures/tiles_640x400_16_every_code.mag
  independent-pictures/plasma_640x200_16_200line.mag)
mki=(samples/night.mki samples/tiles.mki independent-pictures/plasma_mki_a.mki
  independent-pictures/blocks_mki_b.mki independent-pictures/blocks_mki_a_spare_bits.mki)
real=(real-pictures/MOYO.MAG real-pictures/TITLE.MAG)
mkdir "$work/pics"
for p in "${mag[@]}" "${mki[@]}" "${real[@]}"; do
  case $p in samples/*) from=$root/$p ;; *) from=$shared/$p ;; esac
  [ -f "$from" ] || { echo "missing $from" >&2; exit 1; }
  cp "$from" "$work/pics/"
done
"$build/quelo-convert" -o "$work/pics" "$work/pics" >/dev/null
names() { for p in "$@"; do basename "$p"; done; }
mapfile -t mag < <(names "${mag[@]}")
mapfile -t mki < <(names "${mki[@]}")
mapfile -t real < <(names "${real[@]}")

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
system_loaders=$(pkg-config --variable=libdir imlib2)/imlib2/loaders
mkdir "$work/two-loaders"
ln -s "$build/plugins/imlib2/loaders/quelo.so" "$system_loaders/png.so" "$work/two-loaders/"

now_us() { local t=${EPOCHREALTIME/./}; echo "${t#0}"; }
# side_by_side NAME COMMAND_A COMMAND_B PICTURE...: COMMAND_x has {} for the
# picture's name without its extension; A gets NAME.mag (or .mki), B NAME.png.
side_by_side() {
  local label=$1 a=$2 b=$3
  shift 3
  local -a pictures=("$@") times_a=() times_b=() ratios=()
  local i n=${#pictures[@]}
  for ((i = 0; i < pairs; i++)); do
    local p=${pictures[i % n]}
    local stem=${p%.*}
    local ca=${a//\{\}/$p} cb=${b//\{\}/$stem.png}
    local ta tb t0
    if ((i % 2 == 0)); then
      t0=$(now_us); eval "$ca" >/dev/null 2>&1 || { echo "failed: $ca" >&2; return 1; }; ta=$(($(now_us) - t0))
      t0=$(now_us); eval "$cb" >/dev/null 2>&1 || { echo "failed: $cb" >&2; return 1; }; tb=$(($(now_us) - t0))
    else
      t0=$(now_us); eval "$cb" >/dev/null 2>&1 || { echo "failed: $cb" >&2; return 1; }; tb=$(($(now_us) - t0))
      t0=$(now_us); eval "$ca" >/dev/null 2>&1 || { echo "failed: $ca" >&2; return 1; }; ta=$(($(now_us) - t0))
    fi
    times_a+=("$ta")
    times_b+=("$tb")
    ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN {printf "%.4f", a / b}')")
  done
  median_a=$(awk -v t="$(median "${times_a[@]}")" 'BEGIN {print t / 1000}')
  median_b=$(awk -v t="$(median "${times_b[@]}")" 'BEGIN {print t / 1000}')
  printf '%-58s %9.2f ms %9.2f ms %7.2f\n' "$label" "$median_a" "$median_b" "$(median "${ratios[@]}")"
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

cd "$work/pics"
echo "$pairs pairs a row, pictures in rotation; times are medians, the ratio the median of the pairs' ratios"
printf '%-58s %12s %12s %7s\n' "" "MAG/MKI" "PNG" "ratio"

export IMLIB2_LOADER_PATH="$build/plugins/imlib2/loaders:*"
side_by_side "imlib2 program, one 640x400 MAG, every loader" "$work/load {}" "$work/load {}" "${mag[@]}"
side_by_side "imlib2 program, one 640x400 MKI, every loader" "$work/load {}" "$work/load {}" "${mki[@]}"
side_by_side "imlib2 program, one real MAG, every loader" "$work/load {}" "$work/load {}" "${real[@]}"
IMLIB2_LOADER_PATH=$work/two-loaders side_by_side "imlib2 program, one 640x400 MAG, this and png.so only" \
  "$work/load {}" "$work/load {}" "${mag[@]}"
all_mag="${mag[*]} ${mki[*]} ${real[*]}"
all_png=$(for p in $all_mag; do printf '%s.png ' "${p%.*}"; done)
saved_pairs=$pairs
pairs=$((pairs / 4 > 5 ? pairs / 4 : 5))
side_by_side "imlib2 program, all 13 pictures x 10 in one process" \
  "$work/load $(for i in $(seq 10); do printf '%s ' $all_mag; done)" \
  "$work/load $(for i in $(seq 10); do printf '%s ' $all_png; done)" x
pairs=$saved_pairs

if command -v Xvfb >/dev/null && command -v feh >/dev/null; then
  Xvfb :97 -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  DISPLAY=:97 side_by_side "feh showing one 640x400 MAG and quitting" \
    "feh -D 0.01 --on-last-slide quit {}" "feh -D 0.01 --on-last-slide quit {}" "${mag[@]}"
fi
unset IMLIB2_LOADER_PATH

export MAGICK_CONFIGURE_PATH=$build/plugins/imagemagick
side_by_side "ImageMagick convert PICTURE out.png, 640x400 MAG" \
  "rm -f $work/out.png; /usr/bin/convert {} $work/out.png" \
  "rm -f $work/out.png; /usr/bin/convert {} $work/out.png" "${mag[@]}"
side_by_side "ImageMagick convert PICTURE out.png, 640x400 MKI" \
  "rm -f $work/out.png; /usr/bin/convert {} $work/out.png" \
  "rm -f $work/out.png; /usr/bin/convert {} $work/out.png" "${mki[@]}"
side_by_side "ImageMagick identify PICTURE, 640x400 MAG" "/usr/bin/identify {}" "/usr/bin/identify {}" "${mag[@]}"
# The floor of any delegate: one that only copies a ready PNG (cat), here
# sunset.png for sunset.mag.
mkdir "$work/cat-delegate"
sed "s|&quot;[^;]*quelo-convert&quot; - &lt; &quot;%i&quot;|cat $work/pics/sunset.png|" \
  "$build/plugins/imagemagick/delegates.xml" >"$work/cat-delegate/delegates.xml"
MAGICK_CONFIGURE_PATH=$work/cat-delegate side_by_side "ImageMagick convert, sunset, a delegate that cats the PNG" \
  "rm -f $work/out.png; /usr/bin/convert {} $work/out.png" \
  "rm -f $work/out.png; /usr/bin/convert {} $work/out.png" sunset.mag
side_by_side "ImageMagick convert, sunset, this delegate" \
  "rm -f $work/out.png; /usr/bin/convert {} $work/out.png" \
  "rm -f $work/out.png; /usr/bin/convert {} $work/out.png" sunset.mag
unset MAGICK_CONFIGURE_PATH

if command -v gimp >/dev/null; then
  mkdir -p "$work/gimp/gradients"
  printf '(plug-in-path "%s:${gimp_plug_in_dir}/plug-ins")\n' "$build/plugins/gimp/plug-ins" \
    >"$work/gimp/gimprc"
  load_all() {  # a Script-Fu file opening each picture named and closing it
    for p in "$@"; do
      printf '(gimp-image-delete (car (gimp-file-load RUN-NONINTERACTIVE "%s" "%s")))\n' "$p" "$p"
    done
  }
  load_all "${mag[@]}" "${mki[@]}" >"$work/gimp-mag.scm"
  load_all $(for p in "${mag[@]}" "${mki[@]}"; do printf '%s.png ' "${p%.*}"; done) >"$work/gimp-png.scm"
  : >"$work/gimp-none.scm"
  export GIMP2_DIRECTORY=$work/gimp
  gimp_run() { gimp -i -d -f -s -b "(load \"$1\")" -b "(gimp-quit 0)"; }
  gimp_run "$work/gimp-none.scm" >/dev/null 2>&1  # the profile's first start queries the plug-ins
  saved_pairs=$pairs
  pairs=$((pairs / 8 > 3 ? pairs / 8 : 3))
  side_by_side "GIMP batch opening the 11 pictures (one run)" "gimp_run $work/gimp-mag.scm" \
    "gimp_run $work/gimp-png.scm" x
  with_mag=$median_a with_png=$median_b
  side_by_side "GIMP batch opening nothing (one run)" "gimp_run $work/gimp-none.scm" \
    "gimp_run $work/gimp-none.scm" x
  awk -v m="$with_mag" -v p="$with_png" -v n="$median_a" 'BEGIN {
    printf "%-58s %9.2f ms %9.2f ms %7.2f\n", "GIMP: one picture opened (the runs less the empty one) / 11",
      (m - n) / 11, (p - n) / 11, (m - n) / (p - n) }'
  pairs=$saved_pairs
  unset GIMP2_DIRECTORY
fi

echo
echo "peak memory (maximum resident size) of the imlib2 program:"
export IMLIB2_LOADER_PATH="$build/plugins/imlib2/loaders:*"
for p in sunset.mag sunset.png; do
  printf '  %-44s %6d KiB\n' "$p" "$(/usr/bin/time -f %M "$work/load" "$p" 2>&1 >/dev/null | tail -1)"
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
  /usr/bin/time -o "$work/time" -f '%M %e' "$work/load" "$p" || outcome=refused
  read -r kib seconds < <(tail -1 "$work/time")
  side=8192
  [ "$p" = huge.mag ] && side=16384
  printf '  %-44s %6d KiB in %s s, %s\n' "$p (sparse 2 GiB, $side x $side)" "$kib" "$seconds" "$outcome"
done
