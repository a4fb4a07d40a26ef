# Shared part of the tmux end-to-end scripts, sourced after `set -u` with the script's arguments:
#   VELLORI MAKE_DEMO_SET CODE_FILES_DIR [CASE...]
# Gives vellori, a private tmux server (T, on $socket), a work directory with the demo set in
# $work/demo, fail, and run_cases, which runs the cases named (or all_cases) and exits with it.
vellori=$(realpath "$1") make_demo=$(realpath "$2") code_files=$(realpath "$3")
shift 3
cases_asked=("$@")
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vellori-e2e-XXXXXX")
# A private server, so no other tmux is touched; a script that starts servers one after another
# names each one from socket_base, as a client may reach one that is still going away.
socket_base="vellori-$(basename "$0" .sh)-$$-$RANDOM"
socket=$socket_base
T() { tmux -L "$socket" "$@"; }
trap 'T kill-server 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$work/demo"
"$make_demo" "$work/demo" >/dev/null || { echo "cannot make the demo set"; exit 1; }
cp "$code_files"/*.cdt "$work/demo/"

failures=0
case_name=""
fail() {
  echo "FAIL $case_name: $*"
  failures=$((failures + 1))
  return 1
}

# Runs case_NAME for each name asked (every one of all_cases when none was), each on a server
# of its own; exits 0 when all passed.
run_cases() {
  local before
  [ ${#cases_asked[@]} -gt 0 ] && all_cases=("${cases_asked[@]}")
  for case_name in "${all_cases[@]}"; do
    before=$failures
    "case_$case_name"
    [ "$failures" -eq "$before" ] && echo "ok   $case_name"
    T kill-server 2>/dev/null
  done
  [ "$failures" -eq 0 ]
  exit
}
