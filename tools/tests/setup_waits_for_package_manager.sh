#!/usr/bin/env bash
# Set-up on a machine where another package manager holds dpkg's lock (a
# fresh machine's boot-time update): it must wait, say so, and install once
# the lock is free, instead of failing at once with apt's exit 100.
# apt-get and dpkg-query are stand-ins on PATH; the lock is a temporary file.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'exec 3>&- 4<&- || true; kill "${holder_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/bin"
lock=$work/lock-frontend
: >"$lock"

# Every package reads as missing, so set-up goes on to apt.
cat >"$work/bin/dpkg-query" <<'SH'
#!/bin/sh
exit 0
SH
# apt-get fails as the real one does when the lock is held; otherwise it
# records its call.
cat >"$work/bin/apt-get" <<SH
#!/bin/sh
if ! python3 -c 'import fcntl,sys; fcntl.lockf(open(sys.argv[1], "w"), fcntl.LOCK_EX | fcntl.LOCK_NB)' "$lock" 2>/dev/null; then
  echo "E: Could not get lock $lock" >&2
  exit 100
fi
echo "\$*" >>"$work/apt-calls"
SH
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

# The holder takes the lock, says so, and lets go when told on its stdin.
mkfifo "$work/to-holder" "$work/from-holder"
python3 -c '
import fcntl, sys
f = open(sys.argv[1], "w")
fcntl.lockf(f, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.readline()
' "$lock" <"$work/to-holder" >"$work/from-holder" &
holder_pid=$!
exec 3>"$work/to-holder" 4<"$work/from-holder"
read -r word <&4
[ "$word" = held ]

mkfifo "$work/setup-out"
PATH="$work/bin:$PATH" APT_LOCK_FILES="$lock" SETUP_LOCK_WAIT=120 \
  "$root/scripts/setup" >"$work/setup-out" 2>&1 &
setup_pid=$!
exec 5<"$work/setup-out"

# Set-up must say it waits before anything reaches apt.
saw_wait=""
while read -r line <&5; do
  echo "setup> $line"
  case $line in *"waiting up to 120 s"*) saw_wait=1; break ;; esac
done
if [ -z "$saw_wait" ]; then
  wait "$setup_pid" && rc=0 || rc=$?
  echo "FAIL: set-up ended (exit $rc) without waiting for the held lock" >&2
  exit 1
fi
if [ -e "$work/apt-calls" ]; then
  echo "FAIL: apt-get ran while the lock was held" >&2
  exit 1
fi

echo release >&3
exec 3>&-
while read -r line <&5; do echo "setup> $line"; done
wait "$setup_pid" && rc=0 || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "FAIL: set-up exited $rc after the lock was freed" >&2
  exit 1
fi
grep -q '^-o DPkg::Lock::Timeout=120 update' "$work/apt-calls"
grep -q '^-o DPkg::Lock::Timeout=120 install' "$work/apt-calls"
echo "set-up waited for the lock, then installed"
