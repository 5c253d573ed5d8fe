#!/usr/bin/env bash
# Runs the Win32 front end's test program under Wine on a virtual X display of its own, on a Wine
# desktop of its own: the prefix's default desktop may have been made by a program started
# without a display (the other tests), and windows cannot be made on that one.
# Usage: run_test_win32.sh WINE TEST_EXE [gtest arguments...]
set -uo pipefail
wine="$1"
shift
# The desktop's explorer does not pass the program's exit code on: the verdict is read from
# GoogleTest's summary, and a program that ends without one has failed.
output=$(xvfb-run -a -s "-noreset -screen 0 1024x768x24" \
  "$wine" explorer /desktop=trelvik-test,1024x768 "$@" 2>&1)
echo "$output"
grep -q '^\[  PASSED  \]' <<<"$output" || exit 1
! grep -q '^\[  FAILED  \]' <<<"$output"
