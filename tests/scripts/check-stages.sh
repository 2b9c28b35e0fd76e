#!/usr/bin/env bash
# scripts/test.sh's stages over fake ones: a failed stage is reported and the stages after it still
# run, a stage that needs a failed one is skipped with its reason, and the status is non-zero when
# any failed (zero when none did).
set -u
stages=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=0
fail() { echo "check-stages: $*" >&2; bad=1; }

# Runs the stages this function's arguments name (true, false or a marker to touch) in a shell of
# their own; the summary's lines, without their times, go to $work/summary.
run() {
  (
    # shellcheck source=../../scripts/stages.sh
    source "$stages"
    touched() { touch "$work/$1"; }
    "$@"
    stages_summary "fake"
  ) 2>"$work/log"
  local status=$?
  sed -n '/^fake, stage by stage:$/,$p' "$work/log" | tail -n +2 | sed 's/ ([0-9]* s)$//' >"$work/summary"
  return $status
}

some_fail() {
  stage "first" - touched first
  stage "broken" - false
  stage "after it" - touched after
  stage "needs it" "broken" touched needs-broken
  stage "needs the first" "first" touched needs-first
}
run some_fail
status=$?
[ $status -ne 0 ] || fail "a failed stage left the status zero"
expected="  passed   first
  failed   broken
  passed   after it
  skipped  needs it (it needs 'broken', which did not pass)
  passed   needs the first"
[ "$(cat "$work/summary")" = "$expected" ] || fail "the summary is not one line per stage:
$(cat "$work/log")"
[ -e "$work/after" ] || fail "the stage after a failed one did not run"
[ -e "$work/needs-first" ] || fail "a stage whose need passed did not run"
[ ! -e "$work/needs-broken" ] || fail "a stage that needs a failed one ran"
grep -q '^=== after it$' "$work/log" || fail "a stage that runs is not announced"

all_pass() {
  stage "one" - true
  stage "two" "one" true
}
run all_pass || fail "all passed, and the status is not zero"
[ "$(cat "$work/summary")" = "  passed   one
  passed   two" ] || fail "the summary of passed stages: $(cat "$work/summary")"
exit $bad
