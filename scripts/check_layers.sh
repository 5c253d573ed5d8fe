#!/usr/bin/env bash
# The layers call inward only: platform <- geo/pipeline/trip/sources/outputs <- app/ui/display <- gui.
# Only gui/ may include Qt; gui/ and win32/ are the two front ends.
# Fails on any include that crosses the wrong way.
cd "$(dirname "$0")/../src" || exit 1
rank() {
  case "$1" in
    platform) echo 0 ;; geo|pipeline|trip|sources|outputs) echo 1 ;; app|ui|display) echo 2 ;; gui|win32) echo 3 ;; *) echo 9 ;;
  esac
}
status=0
for dir in platform geo pipeline trip sources outputs app ui display; do
  [ -d "$dir" ] || continue
  mine=$(rank "$dir")
  while IFS=: read -r file line text; do
    inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$text")
    case "$inc" in
      Q*|qt*/*) echo "$file:$line: Qt outside gui/: $inc"; status=1 ;;
      */*) target=${inc%%/*}
           r=$(rank "$target")
           if [ "$r" != 9 ] && [ "$r" -gt "$mine" ]; then echo "$file:$line: $dir/ may not include $inc"; status=1; fi ;;
    esac
  done < <(grep -nH -E '^[[:space:]]*#[[:space:]]*include' -r "$dir" --include='*.h' --include='*.cpp')
done
exit $status
