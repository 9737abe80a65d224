#!/usr/bin/env bash
# Measures the engine next to vsftpd on loopback, in one run:
#   - RETR of a 1 GiB file and STOR of a 256 MiB file with curl, RUNS times each, medians;
#   - memory of the server with 1000 idle logged-in sessions.
# Run by hand (never by ./test or CI):  bench/run_bench.sh
# Environment: RUNS (5), RETR_MIB (1024), STOR_MIB (256), SESSIONS (1000).
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-5}
RETR_MIB=${RETR_MIB:-1024}
STOR_MIB=${STOR_MIB:-256}
SESSIONS=${SESSIONS:-1000}

# --- what the bench needs ---------------------------------------------------------------------
scripts/install-deps bench
if ! [ -x /usr/sbin/vsftpd ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  # The package's own service is not wanted: the bench starts vsftpd with its own config.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends vsftpd
fi

echo "Building the engine's bench host (Release, no sanitizers) in build/bench ..."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BENCH=ON \
  -DORVANE_TESTS=OFF -DORVANE_SANITIZE=OFF >/dev/null
cmake --build build/bench --target orvane_bench_host
HOST_BIN=build/bench/bench/orvane_bench_host

# Each session holds a descriptor in the server and in the client.
ulimit -n "$(( SESSIONS * 2 + 256 > 4096 ? SESSIONS * 2 + 256 : 4096 ))"

# --- a scratch directory that both servers share as their root -------------------------------
WORK=$(mktemp -d /tmp/orvane-bench.XXXXXX)
ROOT=$WORK/root
mkdir -p "$ROOT"
chmod 755 "$WORK" "$ROOT"
ORVANE_PID=""
VSFTPD_PID=""
cleanup() {
  local pid
  for pid in $ORVANE_PID $VSFTPD_PID; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

echo "Writing ${RETR_MIB} MiB and ${STOR_MIB} MiB test files ..."
head -c "$(( RETR_MIB * 1048576 ))" /dev/urandom > "$ROOT/retr.bin"
head -c "$(( STOR_MIB * 1048576 ))" /dev/urandom > "$WORK/stor.bin"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# --- the engine ------------------------------------------------------------------------------
"$HOST_BIN" --root "$ROOT" > "$WORK/orvane.out" 2> "$WORK/orvane.err" &
ORVANE_PID=$!
for _ in $(seq 100); do
  grep -q '^PORT ' "$WORK/orvane.out" 2>/dev/null && break
  sleep 0.05
done
ORVANE_PORT=$(awk '/^PORT /{print $2}' "$WORK/orvane.out")
[ -n "$ORVANE_PORT" ] || { echo "the bench host did not start:"; cat "$WORK/orvane.err"; exit 1; }
ORVANE_URL="ftp://bench:bench@127.0.0.1:$ORVANE_PORT"

# --- vsftpd: anonymous access to the same root, run as the launching user --------------------
# run_as_launching_user keeps vsftpd from switching users, so it can run as root here without
# a dedicated account; it then allows anonymous logins only, which is all the bench needs.
VSFTPD_PORT=$(free_port)
cat > "$WORK/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$VSFTPD_PORT
background=NO
run_as_launching_user=YES
anonymous_enable=YES
no_anon_password=YES
anon_root=$ROOT
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_other_write_enable=YES
anon_umask=022
pasv_enable=YES
connect_from_port_20=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
max_clients=0
max_per_ip=0
idle_session_timeout=600
data_connection_timeout=300
secure_chroot_dir=$WORK
EOF
/usr/sbin/vsftpd "$WORK/vsftpd.conf" > "$WORK/vsftpd.log" 2>&1 &
VSFTPD_PID=$!
for _ in $(seq 100); do
  curl -s --max-time 1 -o /dev/null "ftp://127.0.0.1:$VSFTPD_PORT/" && break
  sleep 0.05
done
VSFTPD_URL="ftp://127.0.0.1:$VSFTPD_PORT"

# --- transfers -------------------------------------------------------------------------------
CURL=(curl --silent --show-error --disable-epsv --max-time 600)

# Prints the seconds curl needed for one download of retr.bin, checking the size.
retr_once() {
  local out
  out=$("${CURL[@]}" -o /dev/null -w '%{time_total} %{size_download}' "$1/retr.bin")
  [ "${out#* }" -eq "$(( RETR_MIB * 1048576 ))" ] || { echo "short download: $out" >&2; exit 1; }
  echo "${out% *}"
}

# Prints the seconds curl needed for one upload of stor.bin, checking and removing the result.
stor_once() {
  local name=$2 seconds
  seconds=$("${CURL[@]}" -T "$WORK/stor.bin" -w '%{time_total}' "$1/$name")
  [ "$(stat -c %s "$ROOT/$name")" -eq "$(( STOR_MIB * 1048576 ))" ] ||
    { echo "short upload to $name" >&2; exit 1; }
  rm -f "$ROOT/$name"
  echo "$seconds"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "Warming the page cache ..."
retr_once "$ORVANE_URL" > /dev/null
retr_once "$VSFTPD_URL" > /dev/null

declare -A times
for run in $(seq "$RUNS"); do
  # Interleaved, so that a slow moment of the machine hits both servers alike.
  times[retr_orvane]+="$(retr_once "$ORVANE_URL") "
  times[retr_vsftpd]+="$(retr_once "$VSFTPD_URL") "
  times[stor_orvane]+="$(stor_once "$ORVANE_URL" "stor-orvane-$run.bin") "
  times[stor_vsftpd]+="$(stor_once "$VSFTPD_URL" "stor-vsftpd-$run.bin") "
  echo "run $run: RETR orvane $(echo "${times[retr_orvane]}" | awk '{print $NF}') s," \
    "vsftpd $(echo "${times[retr_vsftpd]}" | awk '{print $NF}') s;" \
    "STOR orvane $(echo "${times[stor_orvane]}" | awk '{print $NF}') s," \
    "vsftpd $(echo "${times[stor_vsftpd]}" | awk '{print $NF}') s"
done

# --- memory with idle sessions ----------------------------------------------------------------
echo "Holding $SESSIONS idle sessions on each server ..."
orvane_mem=$(python3 bench/idle_sessions.py --port "$ORVANE_PORT" --pid "$ORVANE_PID" \
  --user bench --password bench --count "$SESSIONS")
vsftpd_mem=$(python3 bench/idle_sessions.py --port "$VSFTPD_PORT" --pid "$VSFTPD_PID" \
  --count "$SESSIONS")

# --- report -----------------------------------------------------------------------------------
report_transfer() {  # label, MiB, orvane times, vsftpd times
  local mo mv
  mo=$(echo "$3" | tr ' ' '\n' | grep . | median)
  mv=$(echo "$4" | tr ' ' '\n' | grep . | median)
  awk -v l="$1" -v mib="$2" -v o="$mo" -v v="$mv" 'BEGIN {
    printf "%-22s %9.3f s %9.3f s   time x%.2f\n", l, o, v, o / v
    printf "%-22s %7.0f MiB/s %7.0f MiB/s   speed x%.2f\n", "", mib / o, mib / v, v / o
  }'
}
report_memory() {  # label, field, orvane lines, vsftpd lines
  awk -v l="$1" -v f="$2" -v o="$3" -v v="$4" -v n="$SESSIONS" 'BEGIN {
    split(o, ol, "\n"); split(v, vl, "\n")
    split(ol[1], ob, " "); split(ol[2], ow, " "); split(vl[1], vb, " "); split(vl[2], vw, " ")
    printf "%-22s %9d KiB %9d KiB   x%.2f\n", l " idle", ob[f], vb[f], ob[f] / vb[f]
    printf "%-22s %9d KiB %9d KiB   x%.2f\n", l " +sessions", ow[f], vw[f], ow[f] / vw[f]
    printf "%-22s %9.1f KiB %9.1f KiB\n", "  per session", (ow[f] - ob[f]) / n, (vw[f] - vb[f]) / n
  }'
}

echo
echo "Loopback, curl, $RUNS runs each, medians; ratios are orvane relative to vsftpd."
printf '%-22s %13s %13s\n' "" "orvane" "vsftpd"
report_transfer "RETR ${RETR_MIB} MiB" "$RETR_MIB" "${times[retr_orvane]}" "${times[retr_vsftpd]}"
report_transfer "STOR ${STOR_MIB} MiB" "$STOR_MIB" "${times[stor_orvane]}" "${times[stor_vsftpd]}"
echo
echo "Memory with $SESSIONS idle logged-in sessions (vsftpd: all its processes;" \
  "orvane $(echo "$orvane_mem" | awk 'NR==2{print $2}') process, vsftpd" \
  "$(echo "$vsftpd_mem" | awk 'NR==2{print $2}') processes)"
report_memory "VmRSS" 3 "$orvane_mem" "$vsftpd_mem"
report_memory "Pss" 4 "$orvane_mem" "$vsftpd_mem"
