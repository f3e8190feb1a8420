#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Start-up time and memory of the desk over several whole runs, on a private Xvfb display.
# Usage: bench/desk_startup.sh [path/to/Tolva6p] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" python3 bench/desk_startup.py "${1:-build/bin/Tolva6p}" "${2:-10}"
