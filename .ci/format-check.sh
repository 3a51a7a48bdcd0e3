#!/usr/bin/env bash
# Checks that the C++ sources in git follow .clang-format: lists the files
# clang-format 14 would change, with its diff, and fails if there are any.
# Fix with: git ls-files '*.cpp' '*.h' '*.cuh' | xargs clang-format-14 -i
set -euo pipefail
source "$(dirname "$0")/common.sh"
scripts/deps.sh clang-format-14
format=clang-format-14
unformatted=()
while IFS= read -r file; do
  if ! "$format" --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" - ; then
    unformatted+=("$file")
  fi
done < <(git ls-files '*.cpp' '*.h' '*.cuh')
if [[ ${#unformatted[@]} -ne 0 ]]; then
  echo "format-check: ${#unformatted[@]} files differ from .clang-format: ${unformatted[*]}" >&2
  exit 1
fi
echo "format-check: every C++ source follows .clang-format"
