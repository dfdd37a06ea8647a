#!/usr/bin/env bash
# What the client's start-up costs beyond a bare Qt Widgets window, program by program (the two the
# start-up bench times, bench/startup/): the shared libraries loaded and the relocations the dynamic
# linker made, the instructions run up to the first paint of the window (callgrind), and the resident
# memory at the first paint by mapping, largest first. Runs under Xvfb, offline, in a home of its own.
# Build first: cmake --build --preset ci --target pos_bench
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="$root/build/bench"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export LOCALAPPDATA="$home/AppData/Local" TARVELLO_LOOPBACK_ONLY=1 API_BASE_URL=http://127.0.0.1:9/api/v1

measure() {
  local name="$1" program="$bench/$1"
  echo "== $name"
  # Libraries and memory as they are at the first paint of the window (the probe copies its mappings
  # there; what the program loads after it, such as the HTTP library for its first request, is not in).
  local smaps="$home/smaps.$name"
  POS_STARTUP_SMAPS="$smaps" "$program" >/dev/null
  echo "shared libraries mapped: $(grep -o '/[^ ]*\.so[^ ]*' "$smaps" | sort -u | wc -l)"
  echo "resident memory at the first paint: $(awk '/^Rss:/ {s += $2} END {print s}' "$smaps") kB"
  echo "largest mappings by resident kB:"
  awk '/^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6 ? $6 : "[anon]")} /^Rss:/ {rss[name] += $2}
       END {for (n in rss) print rss[n], n}' "$smaps" | sort -rn | head -15 | sed 's/^/  /'
  # Relocations the dynamic linker made at start.
  LD_DEBUG=statistics "$program" 2>&1 >/dev/null | grep -E "relocations|total startup time" | sed 's/^ *[0-9]*: */  /' | head -4
  # Instructions up to the first paint (the probe ends the process right after it).
  if command -v valgrind >/dev/null; then
    local out="$home/callgrind.$name"
    valgrind --tool=callgrind --callgrind-out-file="$out" "$program" >/dev/null 2>&1 || true
    echo "instructions to the first paint: $(awk '/^summary:/ {print $2}' "$out")"
  fi
}

run() {
  measure pos_bench_bare_window
  measure pos_bench_client_start
}
if [[ -n "${DISPLAY:-}" ]]; then run; else xvfb-run -a -n $((200 + RANDOM % 20000)) -s "-screen 0 1600x1000x24" "$0" "$@"; fi
