# Sourced by the test scripts that run a list of checks: one line a check, and a closing line
# that a caller (CI, the lead's summary) reads.
#
#   check_passed NAME         counts a pass and prints "ok: NAME"
#   check_failed NAME [LOG]   counts a failure and prints "FAILED: NAME", then LOG indented
#   checks_end                prints "N passed, M failed"; its status is non-zero on any failure
passed=0
failed=0

check_passed() {
  passed=$((passed + 1))
  echo "ok: $1"
}

check_failed() {
  failed=$((failed + 1))
  echo "FAILED: $1"
  [[ -s "${2:-}" ]] && sed 's/^/    /' "$2"
  return 0
}

checks_end() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
}
