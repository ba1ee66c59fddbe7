#!/usr/bin/env bash
# scripts/acceptance.sh [build-dir]: checks under a real window manager (Xvfb with openbox) what
# the offscreen tests cannot: outer window sizes and the start-up layout once the frame is known.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
for p in xvfb openbox; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
        { echo "Installing $p"; apt-get install -y -qq "$p" >/dev/null; }
done
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 &
wm=$!
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/tests/app/test_windowframe"
