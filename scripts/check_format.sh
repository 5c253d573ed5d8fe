#!/usr/bin/env bash
# Fails when a C++ source does not follow .clang-format; prints the files to reformat.
cd "$(dirname "$0")/.." || exit 1
files=$(git ls-files -co --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
[ -n "$files" ] || exit 0
bad=$(for f in $files; do [ -f "$f" ] && ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1 && echo "$f"; done)
if [ -n "$bad" ]; then
  echo "Not formatted (run: clang-format -i FILE):"; echo "$bad"; exit 1
fi
