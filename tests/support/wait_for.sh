# wait_for WHAT COMMAND...: polls every tenth of a second until COMMAND succeeds. The limit
# (WAIT_FOR_TENTHS, 45 s unless the script sets it) only ends a test that hangs: a slow machine
# just waits longer. On the limit it calls the script's own fail with "timed out waiting for WHAT".
wait_for() {
  local what=$1
  shift
  for _ in $(seq "${WAIT_FOR_TENTHS:-450}"); do "$@" && return 0; sleep 0.1; done
  fail "timed out waiting for $what"
}
