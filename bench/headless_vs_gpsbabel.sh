#!/usr/bin/env bash
# The whole trelvik-headless process replaying a generated 24-hour 1 Hz drive at --speed max
# (with its NMEA log, track-map page and GPX file) against GPSBabel converting the same log to
# GPX, side by side in one run: wall time and peak memory of each, and the ratios.
#
#   bench/headless_vs_gpsbabel.sh [BUILD_DIR] [HOURS] [ROUNDS]
#
# BUILD_DIR defaults to build (it needs bin/trelvik-headless and bin/gen_nmea_drive); each tool
# runs ROUNDS times (3) in turn and the best round of each counts, so that a busy machine
# disturbs both alike.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
hours="${2:-24}"
rounds="${3:-3}"
for tool in /usr/bin/time gpsbabel "$build/bin/trelvik-headless" "$build/bin/gen_nmea_drive"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install.sh, then build)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
log="$work/drive.log"
"$build/bin/gen_nmea_drive" --hours "$hours" --out "$log"
mkdir "$work/maps"
printf '[LOG]\r\nLOGOUT=1\r\nREGPS=1\r\n' > "$work/maps/trelvik.ini"

# One measured run: "seconds kilobytes" of the command.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" ||
    { cat "$work/err.txt" >&2; exit 1; }
  cat "$work/time.txt"
}

best_t_time=""; best_t_mem=""; best_b_time=""; best_b_mem=""
for ((round = 1; round <= rounds; ++round)); do
  rm -f "$work"/maps/r_* "$work/babel.gpx"
  read -r t_time t_mem < <(measure "$build/bin/trelvik-headless" --folder "$work/maps" \
    --replay "$log" --speed max)
  read -r b_time b_mem < <(measure gpsbabel -i nmea -f "$log" -o gpx -F "$work/babel.gpx")
  printf 'round %d: trelvik-headless %6.2f s %7d KB   gpsbabel %6.2f s %7d KB\n' \
    "$round" "$t_time" "$t_mem" "$b_time" "$b_mem"
  if [ -z "$best_t_time" ] || awk "BEGIN{exit !($t_time < $best_t_time)}"; then best_t_time=$t_time; fi
  if [ -z "$best_b_time" ] || awk "BEGIN{exit !($b_time < $best_b_time)}"; then best_b_time=$b_time; fi
  if [ -z "$best_t_mem" ] || [ "$t_mem" -lt "$best_t_mem" ]; then best_t_mem=$t_mem; fi
  if [ -z "$best_b_mem" ] || [ "$b_mem" -lt "$best_b_mem" ]; then best_b_mem=$b_mem; fi
done

gpx="$(ls "$work"/maps/r_route_*.gpx)"
echo "log: $(stat -c %s "$log") bytes, $hours h; GPX: $(grep -c '<trkpt ' "$gpx") points"
awk -v tt="$best_t_time" -v bt="$best_b_time" -v tm="$best_t_mem" -v bm="$best_b_mem" 'BEGIN {
  printf "best: trelvik-headless %.2f s, peak %.1f MB; gpsbabel %.2f s, peak %.1f MB\n", tt, tm / 1024, bt, bm / 1024
  printf "time ratio trelvik/gpsbabel: %.2f (target at most 0.50); peak memory %.1f MB (target under 32 MB)\n", tt / bt, tm / 1024
  exit !(tt <= bt * 0.5 && tm < 32 * 1024)
}'
