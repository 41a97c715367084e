#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak memory (maximum resident set) and elapsed time of QUELO and
# quelo-convert on each archive case that build/make_archive_cases writes
# (see bench/archive_cases/make_archive_cases.cpp), and on an LZH archive of
# its 60 small members packed by jlha at header level 2, one header across
# byte 65,536.  For each run: the exit
# status, the pictures shown (title lines) or converted (PNG files), the
# lines on standard error, seconds and peak KB.  The 1,100 archives are
# named one by one to QUELO and as their folder (-r) to quelo-convert.  A case "list:ARCHIVE" runs
# QUELO on ARCHIVE/NONE.MAG, which lists the archive and finds nothing (the
# listing alone).  The 1,100 archives run under `ulimit -n 1024`; a run that takes more than RUN_SECONDS (default
# 3600) is stopped, with status 124.
# Usage: [PROGRAMS="quelo quelo-convert"] bench/scripts/archive-cases.sh [BUILD_DIR] [CASE ...]
#        (default: both programs, build, every case)
set -euo pipefail
root=$(realpath "$(dirname "$0")/../..")
"$root/scripts/install-deps.sh" jlha-utils
build=$(realpath "${1:-build}")
shift || true
cmake --build "$build" --target make_archive_cases quelo quelo-convert > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_archive_cases" "$work"
(cd "$work/j60" && jlha c2q "$work/jlha-60.lzh" P*.MAG > /dev/null)

cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  cases=(header-65516.lzh jlha-60.lzh sfx-64k.exe zip-bad-crc.zip rar-bad-crc.rar
         rar-5c-name.rar many reversed-5000.zip reversed-20000.zip inorder-25000.zip
         inorder-25000.lzh inorder-100000.zip inorder-100000.lzh list:inorder-25000.zip
         list:inorder-100000.zip list:inorder-25000.lzh list:inorder-100000.lzh)
fi

export QUELO_DISPLAY=none
cd "$work"
printf '%-20s %-8s %6s %8s %7s %9s\n' case program status pictures errors "s / KB"
for c in "${cases[@]}"; do
  words=("$c")
  read -r -a programs <<< "${PROGRAMS:-quelo quelo-convert}"
  [ "$c" = many ] && words=(many/*.lzh)
  if [ "${c#list:}" != "$c" ]; then
    words=("${c#list:}/NONE.MAG")
    programs=(quelo)
  fi
  for program in "${programs[@]}"; do
    rm -rf out
    if [ $program = quelo ]; then
      command=("$build/quelo" -a -w0 "${words[@]}")
    elif [ "$c" = many ]; then
      command=("$build/quelo-convert" -r -o out many)  # each archive's A.MAG to its own folder
    else
      command=("$build/quelo-convert" -o out "${words[@]}")
    fi
    status=0
    ( ulimit -n 1024; timeout "${RUN_SECONDS:-3600}" /usr/bin/time -q -f '%e %M' -o time.txt "${command[@]}" > out.txt 2> err.txt ) \
      || status=$?
    if [ $program = quelo ]; then
      pictures=$( (grep -ao ' : MAKI0' out.txt || true) | wc -l)
      errors=$(grep -aEc "Read error|Not enough memory|Cannot open|damaged|does not exist" out.txt || true)
    else
      pictures=$(find out -name '*.png' 2>/dev/null | wc -l || true)
      errors=$(grep -c . err.txt || true)
    fi
    printf '%-20s %-8s %6s %8s %7s %9s\n' "$c" "${program#quelo-}" "$status" "$pictures" \
      "$errors" "$(tr ' ' / < time.txt)"
  done
done
