#!/usr/bin/env bash
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/lib.sh
need_packages "${base_packages[@]}"
cmake --workflow --preset asan
print_skipped_tests build/asan/Testing/Temporary/LastTest.log
