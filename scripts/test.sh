#!/usr/bin/env bash
# Sets up, then runs the whole test suite three times: a plain build, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a build with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

passed=0
failed=0
for variant in plain:build address:build-asan thread:build-tsan; do
  sanitizer=${variant%%:*}
  dir=${variant#*:}
  [[ $sanitizer == plain ]] && sanitizer=""
  [[ -n $sanitizer ]] && build_variant "$dir" "$sanitizer"
  echo "== tests in $dir (${sanitizer:-no sanitizer}) =="
  if ctest --test-dir "$dir" --output-on-failure -j 2 | tee "$dir/ctest.log"; then :; fi
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$dir/ctest.log" | tail -1 || true)
  if [[ $summary =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  else
    echo "test: no test summary from $dir" >&2
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
