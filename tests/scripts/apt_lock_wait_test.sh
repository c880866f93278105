#!/usr/bin/env bash
# scripts/apt-lock-wait on a lock file of its own: it passes a free lock at
# once and silently, says it waits for a held one and goes on once it is let
# go, and fails naming the lock when the time it was given runs out.
set -euo pipefail
wait_script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/apt-lock-wait"
dir="$(mktemp -d)"
holder=""
waiter=""
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null || true
  [ -n "$waiter" ] && kill "$waiter" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
lock="$dir/lock-frontend"
touch "$lock"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits until `test` holds, for at most a minute of tries: a guard against a
# hang, not a timing.
until_true() {
  local tries=0
  until eval "$1"; do
    tries=$((tries + 1))
    [ $tries -lt 600 ] || fail "gave up waiting for: $1"
    sleep 0.1
  done
}

out="$("$wait_script" 600 "$lock" 2>&1)" || fail "a free lock is waited for"
[ -z "$out" ] || fail "a free lock is reported: $out"

# Holds the lock as dpkg does (a POSIX record lock) until killed.
python3 -c '
import fcntl, sys, time
f = open(sys.argv[1], "w")
fcntl.lockf(f, fcntl.LOCK_EX)
print("held", flush=True)
while True:
    time.sleep(60)
' "$lock" >"$dir/holder.out" &
holder=$!
until_true 'grep -q held "$dir/holder.out"'

if "$wait_script" 0 "$lock" >"$dir/out" 2>"$dir/err"; then fail "a held lock passes when no time is left"; fi
grep -q "waiting" "$dir/out" || fail "no word of waiting: $(cat "$dir/out")"
grep -q "$lock is still held" "$dir/err" || fail "the failure does not name the lock: $(cat "$dir/err")"

"$wait_script" 600 "$lock" >"$dir/waiting.out" 2>&1 &
waiter=$!
until_true 'grep -q "holds the package manager.s lock $lock; waiting" "$dir/waiting.out"'
kill -0 "$waiter" 2>/dev/null || fail "the waiter ended while the lock was held"
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=""
wait "$waiter" || fail "the waiter failed once the lock was let go: $(cat "$dir/waiting.out")"
waiter=""
echo "apt-lock-wait: all cases pass"
