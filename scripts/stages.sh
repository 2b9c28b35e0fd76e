# The stages of scripts/test.sh: each runs whether or not the ones before it passed, unless it
# needs what a failed one was to make; at the end one line per stage says whether it passed,
# failed or was skipped and why. Sourced, so that its callers (and its own test) share it.

summary=()
failed=0
declare -A outcome

# stage NAME NEEDS COMMAND...: runs COMMAND as stage NAME unless the stage NEEDS (a name, or - for
# none) did not pass. Its output goes straight through; its outcome goes into the summary.
stage() {
  local name=$1 needs=$2
  shift 2
  if [ "$needs" != - ] && [ "${outcome[$needs]:-}" != passed ]; then
    outcome[$name]=skipped
    summary+=("skipped  $name (it needs '$needs', which did not pass)")
    return
  fi
  echo "=== $name" >&2
  local started=$SECONDS
  # (A command's own `set -e` holds; the stage's status is its exit status.)
  if "$@"; then
    outcome[$name]=passed
    summary+=("passed   $name ($((SECONDS - started)) s)")
  else
    outcome[$name]=failed
    failed=1
    summary+=("failed   $name ($((SECONDS - started)) s)")
  fi
}

# stages_summary TITLE: the line for each stage, in their order, on stderr; the status is non-zero
# when any stage failed.
stages_summary() {
  echo >&2
  echo "$1, stage by stage:" >&2
  printf '  %s\n' "${summary[@]}" >&2
  return $failed
}
