#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every C++ file is formatted with the committed .clang-format,
# and that every source, build and script file names its licence in its
# first two lines.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format > /dev/null || scripts/install-deps.sh clang-format
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
echo "formatting: all files follow .clang-format"

missing=0
while IFS= read -r file; do
  if ! head -n 2 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later'; then
    echo "$file: no SPDX-License-Identifier line in its head" >&2
    missing=1
  fi
done < <(git ls-files '*.cpp' '*.h' '*.c' '*.py' '*.sh' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' \
  '*.magic' '*.xml' '*.xml.in' 'man/*.1' .ci/run | grep -v '^fuzz/corpus/')
[ "$missing" -eq 0 ] || exit 1
echo "licence: every source file names GPL-3.0-or-later"
