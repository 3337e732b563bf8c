#!/usr/bin/env bash
# Installs what is missing, builds, lays the demo installation (once) and starts the program on it.
#   DEMO_DIR   where the demo installation lies (default: demo/ in the source tree)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
demo="${DEMO_DIR:-$here/demo}"
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja >/dev/null
ninja -C "$build"
if [ -x "$build/tools/demo/orvefin-demo" ] && [ ! -e "$demo/tgmem.dbf" ]; then
  "$build/tools/demo/orvefin-demo" "$demo"
fi
mkdir -p "$demo"
export ORVEFIN_HOME="$demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec xvfb-run -a "$build/apps/orvefin/orvefin"
fi
exec "$build/apps/orvefin/orvefin"
