#!/usr/bin/env bash
# Start-up time and memory of the sign-in window beside a bare Qt window (two programs the project
# builds), 30 fresh processes each, by turns, under Xvfb. Build first: cmake --build --preset ci --target pos_bench
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$root/build/bench/pos_bench" bench_startup "$@"
