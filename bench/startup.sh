#!/usr/bin/env bash
# Start-up time and memory of the sign-in window beside a bare Qt window (two programs the project
# builds), 30 fresh processes each, by turns, under Xvfb. Build first: cmake --build --preset ci --target pos_bench
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# A server number of its own, most likely free, so that another run starting beside it does not take it.
exec xvfb-run -a -n $((200 + RANDOM % 20000)) -s "-screen 0 1600x1000x24" "$root/build/bench/pos_bench" bench_startup "$@"
