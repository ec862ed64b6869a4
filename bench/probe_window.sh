#!/bin/bash
# The window's own cost against the simulator, as the README's Performance section reports it:
# for each load, the window's --probe (start-up to first paint, CPU share of one core, event-loop
# lateness, paints per second) run RUNS times, then the median of each figure beside its target.
#
#   load                         simulator                       target CPU   p99 late   first paint
#   running, data log 1/s        --demo --datalog-hz 1           <= 3 %       <= 8 ms    <= 300 ms
#   running, data log 5,500/s    --demo --datalog-hz 5500        <= 15 %      <= 8 ms    <= 300 ms
#   connected, idle, log 1/s     --datalog-hz 1                  <= 1 %       <= 8 ms    <= 300 ms
#   connected, idle, log 1,000/s (the simulator's default rate)  <= 1 %       <= 8 ms    <= 300 ms
#
# Usage: bench/probe_window.sh [BUILD_DIR] [RUNS] [SECONDS]      (defaults: build 3 20)
# Needs Xvfb and python3. The simulator binds UDP 127.0.0.2:4001; where anything else might use
# that port, run the script in a network namespace of its own:
#   unshare --net bash -c 'ip link set lo up; ip addr add 127.0.0.2/8 dev lo; bench/probe_window.sh'
set -u
BUILD=${1:-build}
RUNS=${2:-3}
SECONDS_MEASURED=${3:-20}
DISPLAY_NUMBER=${RV_PROBE_DISPLAY:-99}

Xvfb ":$DISPLAY_NUMBER" -screen 0 1920x1080x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null' EXIT
sleep 1

probe() { # name, simulator options, window options
    local name=$1 sim=$2 window=$3 out
    out=$(mktemp)
    for ((run = 1; run <= RUNS; ++run)); do
        "$BUILD/sim/rotavisor-motor-sim" $sim >/dev/null 2>&1 &
        local simulator=$!
        sleep 1
        DISPLAY=":$DISPLAY_NUMBER" ROTAVISOR_CONFIG_DIR=$(mktemp -d) ROTAVISOR_DOCUMENTS_DIR=$(mktemp -d) \
            timeout 180 "$BUILD/src/ui/rotavisor" --probe "$SECONDS_MEASURED" $window 2>/dev/null | tee -a "$out"
        kill "$simulator" 2>/dev/null
        wait "$simulator" 2>/dev/null
    done
    python3 - "$name" "$out" <<'PY'
import json, statistics, sys
name, path = sys.argv[1], sys.argv[2]
runs = [json.loads(line) for line in open(path) if line.startswith('{')]
if not runs:
    print(f"{name}: no result"); sys.exit()
med = lambda key: statistics.median(r[key] for r in runs)
t = runs[0]["targets"]
print(f"== {name}: median of {len(runs)}: CPU {100 * med('cpuShareOfOneCore'):.1f} % (target {100 * t['cpuShareOfOneCore']:.0f} %), "
      f"p99 lateness {med('lateP99Ms'):.2f} ms (target {t['lateP99Ms']:.0f}), "
      f"first paint {med('startupToFirstPaintMs'):.0f} ms (target {t['startupToFirstPaintMs']:.0f}), "
      f"big gauge {med('bigGaugePaintsPerS'):.1f} paints/s, wave {med('wavePaintsPerS'):.1f}/s, "
      f"charts {[statistics.median(r['chartPaintsPerS'][i] for r in runs) for i in range(4)]}/s, "
      f"all widgets {med('allPaintsPerS'):.0f}/s")
PY
    rm -f "$out"
}

probe "running, data log 1/s" "--demo --datalog-hz 1" ""
probe "running, data log 5500/s" "--demo --datalog-hz 5500" ""
probe "connected and idle, data log 1/s" "--datalog-hz 1" "--probe-idle"
probe "connected and idle, data log 1000/s" "--datalog-hz 1000" "--probe-idle"
