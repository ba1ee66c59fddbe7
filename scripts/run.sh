#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor from build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "没有图形显示（DISPLAY 未设置）。请在桌面中运行，或用虚拟显示：xvfb-run -a scripts/run.sh" >&2
    echo "No display (DISPLAY is not set). Run this from a desktop session, or under xvfb-run: xvfb-run -a scripts/run.sh" >&2
    exit 1
fi
cd "$root/build"
exec ./tarvolen
