#!/usr/bin/env bash
# Checks that every C++ file is formatted with the committed .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format > /dev/null || scripts/install-deps.sh clang-format
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
echo "formatting: all files follow .clang-format"
