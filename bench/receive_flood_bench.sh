#!/usr/bin/env bash
# A network receiver that sends a burst of valid NMEA faster than the pipeline works: the whole
# trelvik-headless process following tcp://127.0.0.1:PORT while a local sender writes MEGABYTES
# of GGA/RMC pairs as fast as the connection takes them. Prints the peak memory of the process
# (VmHWM), how long the sender took to hand over the burst, and how long Stop (SIGINT, sent once
# the sender is done) took to end the process. Only loopback traffic, bounded in size.
#
#   bench/receive_flood_bench.sh [BUILD_DIR] [MEGABYTES]
#
# BUILD_DIR defaults to build (it needs bin/trelvik-headless); MEGABYTES to 200.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
megabytes="${2:-200}"
headless="$build/bin/trelvik-headless"
for tool in python3 "$headless"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work="$(mktemp -d)"
sender_pid=""
headless_pid=""
cleanup() {
  [ -n "$headless_pid" ] && kill "$headless_pid" 2>/dev/null || true
  [ -n "$sender_pid" ] && kill "$sender_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The sender: listens on a free loopback port (written to port.txt), takes one connection,
# writes the burst, notes when the last byte was taken (done.txt), then holds the connection.
cat > "$work/sender.py" <<'PY'
import socket, sys, time
def sentence(body):
    check = 0
    for c in body.encode():
        check ^= c
    return "$%s*%02X\r\n" % (body, check)
pairs = []
for s in range(3600):
    t = "%02d%02d%02d.00" % (3 + s // 3600, s // 60 % 60, s % 60)
    pairs.append(sentence("GPGGA,%s,4304.117499,N,14121.048059,E,1,08,1.0,20.0,M,30.0,M,," % t))
    pairs.append(sentence("GPRMC,%s,A,4304.117499,N,14121.048059,E,010.0,090.0,060524,,,A" % t))
chunk = "".join(pairs).encode()
total = int(sys.argv[2]) * 1000000
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
open(sys.argv[1] + "/port.txt", "w").write(str(listener.getsockname()[1]))
peer, _ = listener.accept()
start = time.monotonic()
sent = 0
while sent < total:
    part = chunk[: total - sent]
    peer.sendall(part)
    sent += len(part)
open(sys.argv[1] + "/done.txt", "w").write("%.2f" % (time.monotonic() - start))
time.sleep(3600)
PY
python3 "$work/sender.py" "$work" "$megabytes" &
sender_pid=$!
for _ in $(seq 100); do [ -s "$work/port.txt" ] && break; sleep 0.05; done
printf '[LOG]\r\nLOGOUT=0\r\n[COMM]\r\nCOM=tcp://127.0.0.1:%s\r\n' "$(cat "$work/port.txt")" \
  > "$work/trelvik.ini"

"$headless" --folder "$work" >/dev/null 2>&1 &
headless_pid=$!
until [ -s "$work/done.txt" ]; do
  kill -0 "$headless_pid" 2>/dev/null || { echo "trelvik-headless ended early" >&2; exit 1; }
  sleep 0.05
done
peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$headless_pid/status")
stop_start=$(date +%s.%N)
kill -INT "$headless_pid"
wait "$headless_pid" || true
stop_end=$(date +%s.%N)
headless_pid=""
echo "burst: ${megabytes} MB of GGA/RMC over TCP"
echo "sender done after: $(cat "$work/done.txt") s"
echo "peak RSS when the sender was done: $((peak_kb / 1024)) MB"
echo "Stop (SIGINT to exit): $(awk "BEGIN { printf \"%.2f\", $stop_end - $stop_start }") s"
