#!/usr/bin/env bash
# The main job: installs what is missing, builds the program and its tools, writes the demo
# session (real speech, music and effects) into demo/, starts the stand-in Pro Tools scripting
# service with it on this computer, and opens Velmor connected to it. Closing Velmor stops the
# stand-in. Demo state (diagnostics log, agreement record, ...) lives in demo/support/, never in
# your own application-support folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target velmor ptsl-standin ptsl-call make-demo-session

./build/bin/make-demo-session "$root/demo/session"
session=$(find "$root/demo/session" -maxdepth 1 -name '*.json' | head -n 1)

# 31416 is where Pro Tools listens; if something already does (a real Pro Tools), use another port.
address="${VELMOR_PTSL_ADDRESS:-127.0.0.1:31416}"
if (exec 3<>"/dev/tcp/${address%:*}/${address##*:}") 2>/dev/null; then
  address="127.0.0.1:31417"
  echo "demo: port 31416 is busy; serving the demo session on $address instead"
fi
export VELMOR_PTSL_ADDRESS="$address"
export VELMOR_SUPPORT_DIR="$root/demo/support"

./build/bin/ptsl-standin --session "$session" --address "$address" > "$root/demo/standin.log" 2>&1 &
standin=$!
trap 'kill $standin 2>/dev/null || true; wait $standin 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
  grep -q 'serving' "$root/demo/standin.log" 2>/dev/null && break
  sleep 0.1
done
cat "$root/demo/standin.log"
echo "demo: try it by hand too:  VELMOR_PTSL_ADDRESS=$address ./build/bin/ptsl-call CId_GetSessionName"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display here; running Velmor under a virtual X server (xvfb-run)."
  echo "demo: a screenshot of that screen is written to demo/screenshot.png after 5 s; Ctrl+C ends the demo."
  xvfb-run -a -s "-screen 0 1600x1000x24" sh -c '
    ./build/bin/velmor & app=$!
    sleep 5; import -window root demo/screenshot.png && echo "demo: wrote demo/screenshot.png"
    wait $app'

else
  ./build/bin/velmor
fi
