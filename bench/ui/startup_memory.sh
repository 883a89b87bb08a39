#!/usr/bin/env bash
# Start-up time of the program, from launch to the hidden main window being
# ready (median of several runs), and the resident memory of the idle
# program. Offscreen platform, scratch program folder, no scale configured.
# Usage: bench/ui/startup_memory.sh <path to QuembaBalanca> [runs]
# Note: a started copy ends every other running QuembaBalanca and takes port
# 7473, so run it with no other copy of the program in use.
set -euo pipefail

program="${1:?path to the QuembaBalanca program}"
runs="${2:-9}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/QuembaBalanca"
# update check done a moment ago: the start goes straight to the window
cat > "$work/quembaBalanca.conf" <<CONF
[Config]
DataUltimaAtualizacao=$(date '+%d/%m/%Y %H:%M:%S')
CONF

export QT_QPA_PLATFORM=offscreen QB_READY_MARKER=1
times=()
rss_kb=0
for i in $(seq "$runs"); do
    fifo="$work/out$i"
    mkfifo "$fifo"
    start=$(date +%s%N)
    "$work/QuembaBalanca" > "$fifo" 2>/dev/null &
    pid=$!
    exec 3< "$fifo"
    ready=0
    while read -r -t 20 line <&3; do
        if [ "$line" = "QB-READY" ]; then ready=1; break; fi
    done
    end=$(date +%s%N)
    [ "$ready" = 1 ] || { echo "run $i: no ready marker" >&2; kill "$pid"; exit 1; }
    times+=($(( (end - start) / 1000 )))
    if [ "$i" = "$runs" ]; then
        sleep 2  # idle: the window hidden, the endpoint listening
        rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    fi
    kill "$pid"; wait "$pid" 2>/dev/null || true
    exec 3<&-
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "start-up to ready window: median $((median / 1000)).$(printf '%03d' $((median % 1000))) ms over $runs runs (all, us: ${times[*]})"
echo "resident memory when idle: $rss_kb kB"
