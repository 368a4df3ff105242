#!/usr/bin/env bash
# tools/fuzz/run-fuzzer and run-fuzzers with stand-in fuzzer programs: the
# arguments a libFuzzer program gets, the scratch folder in memory, the
# exit status of a run that finds a fault, and how many targets run at once
# by default (half the cores, never all of them).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
runner_pid=""
trap 'touch "$work/release"; [[ -n $runner_pid ]] && wait "$runner_pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# Waits until the command succeeds, up to a generous deadline.
wait_for() {
  local deadline=$((SECONDS + 60))
  until "$@"; do
    if [[ $SECONDS -ge $deadline ]]; then
      return 1
    fi
    sleep 0.05
  done
}

mkdir -p "$work/tree/fuzz-targets" "$work/bin" "$work/corpus" "$work/running" "$work/ran"
# A stand-in libFuzzer program: records its arguments and TMPDIR, marks
# itself running until the test releases it, and with FAULT set saves an
# input where -artifact_prefix says and fails as libFuzzer does.
cat >"$work/bin/fuzzer" <<'SH'
#!/usr/bin/env bash
name=$(basename "$0")
out=$STANDIN_DIR
printf '%s\n' "$@" >"$out/ran/$name.args"
echo "$TMPDIR" >"$out/ran/$name.tmpdir"
[[ -d $TMPDIR ]] && echo yes >"$out/ran/$name.tmpdir-exists"
touch "$out/running/$name"
if [[ -n ${STANDIN_HOLD:-} ]]; then
  until [[ -e $out/release ]]; do sleep 0.05; done
fi
rm -f "$out/running/$name"
if [[ $name == "${FAULT:-}" ]]; then
  for arg in "$@"; do
    [[ $arg == -artifact_prefix=* ]] && echo crash >"${arg#-artifact_prefix=}crash-0001"
  done
  exit 77
fi
exit 0
SH
chmod +x "$work/bin/fuzzer"
for name in alpha beta gamma delta; do
  ln -s "$work/bin/fuzzer" "$work/bin/$name"
  {
    echo "program=$work/bin/$name"
    echo "dict=$work/$name.dict"
    echo "corpus=$work/corpus"
  } >"$work/tree/fuzz-targets/$name"
done
export STANDIN_DIR=$work

# One run: the arguments, in memory, the work folder before the corpus.
status=0
"$root/tools/fuzz/run-fuzzer" "$work/tree/fuzz-targets/alpha" 7 "$work/out/w" "$work/out/f" >"$work/log" 2>&1 ||
  status=$?
[[ $status -eq 0 ]] || fail "run-fuzzer exits $status on a clean run"
args=$(cat "$work/ran/alpha.args")
for want in -max_total_time=7 -dict="$work/alpha.dict" -artifact_prefix="$work/out/f/"; do
  grep -qxF -- "$want" <<<"$args" || fail "run-fuzzer does not pass $want"
done
[[ $(tail -n 2 <<<"$args") == "$work/out/w"$'\n'"$work/corpus" ]] ||
  fail "run-fuzzer does not give the work folder first and then the corpus: $args"
if [[ -d /dev/shm && -w /dev/shm ]]; then
  [[ $(cat "$work/ran/alpha.tmpdir") == /dev/shm/* ]] || fail "TMPDIR is not in memory"
  [[ -e $work/ran/alpha.tmpdir-exists ]] || fail "TMPDIR does not exist during the run"
  [[ ! -e $(cat "$work/ran/alpha.tmpdir") ]] || fail "TMPDIR is left behind"
fi

# A fixed sequence (the tests' runs): its count and seed, from the corpus
# alone (what an earlier run left in the work folder is not read).
mkdir -p "$work/out/w" && echo old >"$work/out/w/earlier"
status=0
"$root/tools/fuzz/run-fuzzer" "$work/tree/fuzz-targets/alpha" 7 "$work/out/w" "$work/out/f" 500 1 >"$work/log" 2>&1 ||
  status=$?
[[ $status -eq 0 ]] || fail "run-fuzzer exits $status on a fixed run"
args=$(cat "$work/ran/alpha.args")
for want in -runs=500 -seed=1 -max_total_time=7; do
  grep -qxF -- "$want" <<<"$args" || fail "run-fuzzer does not pass $want to a fixed run"
done
[[ ! -e $work/out/w/earlier ]] || fail "a fixed run starts from what an earlier run left"

# A fault: exit 1, the input kept and named.
status=0
FAULT=alpha "$root/tools/fuzz/run-fuzzer" "$work/tree/fuzz-targets/alpha" 7 "$work/out/w" "$work/out/f" \
  >"$work/log" 2>&1 || status=$?
[[ $status -eq 1 ]] || fail "run-fuzzer exits $status on a fault"
grep -q "$work/out/f/crash-0001" "$work/log" || fail "run-fuzzer does not name the input: $(cat "$work/log")"

# A program that is missing: exit 2.
status=0
"$root/tools/fuzz/run-fuzzer" "$work/tree/fuzz-targets/none" 7 "$work/out/w" "$work/out/f" >"$work/log" 2>&1 ||
  status=$?
[[ $status -eq 2 ]] || fail "run-fuzzer exits $status for a missing target"

# Every target, on a machine of 4 cores: two at a time.
printf '#!/bin/sh\necho 4\n' >"$work/bin/nproc"
chmod +x "$work/bin/nproc"
rm -f "$work/ran/"*
(
  unset JOBS
  PATH=$work/bin:$PATH STANDIN_HOLD=1 FAULT=gamma exec "$root/tools/fuzz/run-fuzzers" "$work/tree" 5 "$work/out" \
    >"$work/runners.log" 2>&1
) &
runner_pid=$!
count_running() { find "$work/running" -type f | wc -l; }
two_running() { [[ $(count_running) -ge 2 ]]; }
wait_for two_running || fail "two targets did not start"
children=$(pgrep -c -P "$runner_pid" || true)
[[ $(count_running) -eq 2 && $children -eq 2 ]] ||
  fail "$(count_running) targets running and $children runs started on 4 cores, not 2"
touch "$work/release"
status=0
wait "$runner_pid" || status=$?
runner_pid=""
[[ $status -eq 1 ]] || fail "run-fuzzers exits $status when a target found a fault"
for name in alpha beta gamma delta; do
  [[ -e $work/ran/$name.args ]] || fail "$name did not run"
  [[ -e $work/out/fuzz-logs/$name.log ]] || fail "$name has no log"
done
grep -q "Faults found by: gamma" "$work/runners.log" || fail "run-fuzzers does not name gamma: $(cat "$work/runners.log")"
grep -q "fuzz-findings/gamma/crash-0001" "$work/runners.log" || fail "run-fuzzers does not name gamma's input"

if [[ $failures -gt 0 ]]; then
  exit 1
fi
echo "run-fuzzer and run-fuzzers: all checks passed"
