#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# GIMP 2.10 opening and exporting MAG and MKI pictures through the plug-in,
# side by side with GIMP opening and exporting the same pictures as PNG
# (quelo-convert's indexed PNG of the same pixels, GIMP's own PNG plug-in),
# through bench/scripts/interleave.py: batch runs (gimp -i) that each take
# every picture of the rotation (samples/, ../shared/independent-pictures
# and ../shared/real-pictures, copied to a fresh folder) once, and a run
# that takes none, whose time is GIMP's own start and end.  With a second
# plug-in folder (PLUG_INS/file-mag/file-mag, another build's), the same
# openings through that plug-in too, for before and after.
# Usage: bench/scripts/gimp.sh [BUILD_DIR] [ROUNDS] [OTHER_PLUG_INS]   (default: build, 6)
set -euo pipefail
root=$(realpath "$(dirname "$0")/../..")
build=$(realpath "${1:-build}")
rounds=${2:-6}
other=${3:+$(realpath "$3")}
shared=$root/../shared
[ -d "$shared" ] || shared=$root/../../shared
interleave() { python3 "$root/bench/scripts/interleave.py" "$@"; }
command -v gimp >/dev/null || { echo "gimp is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pics" "$work/out"
pictures=(samples/*.mag samples/*.mki)
for p in "$shared"/independent-pictures/*.mag "$shared"/independent-pictures/*.mki \
  "$shared"/real-pictures/*.MAG; do
  pictures+=("$p")
done
own=()
for p in "${pictures[@]}"; do
  case $p in /*) from=$p ;; *) from=$root/$p ;; esac
  name=$(basename "$p" | tr 'A-Z' 'a-z')
  cp "$from" "$work/pics/$name"
  own+=("$name")
done
"$build/quelo-convert" -o "$work/pics" "$work/pics" >/dev/null
count=${#own[@]}

# Script-Fu files: open each picture (as PNG or in its own format), or open
# it in its own format and export it as PNG or in its own format.
script() {  # KIND (png | own | export-png | export-own) > file
  local name stem from to
  for name in "${own[@]}"; do
    stem=${name%.*}
    from=$work/pics/$name
    [ "$1" = png ] && from=$work/pics/$stem.png
    case $1 in
      png | own)
        printf '(gimp-image-delete (car (gimp-file-load RUN-NONINTERACTIVE "%s" "%s")))\n' \
          "$from" "$from" ;;
      export-*)
        to=$work/out/$name
        [ "$1" = export-png ] && to=$work/out/$stem.png
        printf '(let ((i (car (gimp-file-load RUN-NONINTERACTIVE "%s" "%s"))))' "$from" "$from"
        printf ' (gimp-file-save RUN-NONINTERACTIVE i (car (gimp-image-get-active-drawable i))'
        printf ' "%s" "%s") (gimp-image-delete i))\n' "$to" "$to" ;;
    esac
  done
}
for kind in png own export-png export-own; do script "$kind" >"$work/$kind.scm"; done
: >"$work/none.scm"

profile() {  # NAME PLUG_INS: a GIMP profile whose plug-in path holds PLUG_INS
  mkdir -p "$work/$1/gradients"
  printf '(plug-in-path "%s:${gimp_plug_in_dir}/plug-ins")\n' "$2" >"$work/$1/gimprc"
}
gimp_run() {  # PROFILE SCRIPT
  echo "GIMP2_DIRECTORY=$work/$1 XDG_CACHE_HOME=$work/cache gimp -i -d -f -s -b '(load \"$work/$2.scm\")' -b '(gimp-quit 0)'"
}
profile this "$build/plugins/gimp/plug-ins"
commands=("none=$(gimp_run this none)" "png=$(gimp_run this png)" "own/png=$(gimp_run this own)"
  "export png=$(gimp_run this export-png)" "export own/export png=$(gimp_run this export-own)")
if [ -n "$other" ]; then
  profile other "$other"
  commands+=("other own/own=$(gimp_run other own)")
fi
for p in this ${other:+other}; do eval "$(gimp_run "$p" none)" >/dev/null 2>&1; done  # query the plug-ins

echo "== GIMP 2.10: batch runs taking the $count pictures once each, and one taking none =="
interleave -r "$rounds" -w 1 "${commands[@]}" | tee "$work/times.txt"
awk -v n="$count" '
  { sub(/^other /, "other_"); sub(/^export /, "export_"); sub(/\/[^ ]*/, "") }
  $2 == "median" { t[$1] = $3 }
  END {
    printf "one picture (the run less the empty one, / %d), median milliseconds:\n", n
    printf "  open:   PNG %.1f, MAG/MKI %.1f", (t["png"] - t["none"]) / n, (t["own"] - t["none"]) / n
    if ("other_own" in t) printf ", the other plug-in %.1f", (t["other_own"] - t["none"]) / n
    printf "\n  export (less the opening): PNG %.1f, MAG/MKI %.1f", (t["export_png"] - t["own"]) / n,
      (t["export_own"] - t["own"]) / n
    printf "\n"
  }' "$work/times.txt"
