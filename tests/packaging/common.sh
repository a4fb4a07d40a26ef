# Sourced by the packaging tests: strict mode, a temporary directory $work removed at the end,
# and fail to stop with a message.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
