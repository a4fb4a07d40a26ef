# The tmux harness of the end-to-end scripts, sourced after `set -u` with the script's arguments:
#   VELLORI MAKE_DEMO_SET CODE_FILES_DIR [CASE...]
# It gives the program and a work directory holding the demo set ($work/demo), private tmux
# servers, the editor started in a window of its own, keys typed as a terminal sends them, one
# way of waiting, the checks of the screen and of the files, and run_cases. Every function that
# acts on the editor takes its window's name first.
export LC_ALL=C.UTF-8  # the screen's glyphs are counted as characters, not bytes
vellori=$(realpath "$1") make_demo=$(realpath "$2") code_files=$(realpath "$3")
shift 3
cases_asked=("$@")
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vellori-e2e-XXXXXX")
# A private server, so no other tmux is touched. A server told to stop may still take a new
# session for a moment and then end, taking that session with it: each server gets a name never
# used before, from socket_base.
socket_base="vellori-$(basename "$0" .sh)-$$-$RANDOM"
servers=0
socket="$socket_base-0"
T() { tmux -L "$socket" "$@"; }
trap 'T kill-server 2>/dev/null; rm -rf "$work"' EXIT
fresh_server() {
  T kill-server 2>/dev/null
  servers=$((servers + 1))
  socket="$socket_base-$servers"
}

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

# ---- The editor in a window --------------------------------------------------------------------

# A fresh copy of the demo set for the case: its directory in $set.
new_set() {
  set="$work/$case_name-$RANDOM"
  cp -r "$work/demo" "$set"
}

# Starts the editor on $set in window $1 (80x25, TERM=xterm-256color) with the arguments after
# it; when it ends, its exit status goes to $work/$1.status and the window keeps what it left on
# the terminal.
start() {
  local window=$1
  shift
  rm -f "$work/$window.status"
  local cmd
  cmd="cd '$set' && env TERM=xterm-256color '$vellori' $*; echo \$? > '$work/$window.status'; exec sleep 600"
  if T has-session 2>/dev/null; then
    T new-window -d -n "$window" "$cmd"
  else
    fresh_server  # the last one may still be ending (its last window closed)
    T new-session -d -s e2e -n "$window" -x 80 -y 25 "$cmd"
  fi
  T set-option -t "e2e:$window" -w remain-on-exit off >/dev/null 2>&1 || true
}

keys() {  # window hex-bytes...
  local window=$1
  shift
  T send-keys -t "e2e:$window" -H "$@"
}

ended() { [ -s "$work/$1.status" ]; }
status_of() { cat "$work/$1.status"; }
editor_pid() { cat "$set/.vellori.lock" 2>/dev/null; }

# ---- Waiting -----------------------------------------------------------------------------------

# Polls test $@ until it holds, for up to about 40 seconds. Every wait is for something that must
# come, and it returns as soon as it does; the time is for the sanitizer builds on a busy machine,
# where a key can take seconds to show.
within() {
  local i
  for ((i = 0; i < 800; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  "$@"
}
wait_for() {  # window description test...: fails with the window's screen when it never holds
  local window=$1 what=$2
  shift 2
  within "$@" || { fail "never: $what"; screen_of "$window" | sed '/^ *$/d; s/^/    | /'; return 1; }
}
wait_screen() { wait_for "$1" "the screen showing '$2'" shows "$1" "$2"; }  # window text
wait_end() {  # window expected-status
  within ended "$1" || { fail "the editor did not end"; return 1; }
  [ "$(status_of "$1")" = "$2" ] || fail "exit status $(status_of "$1"), expected $2"
}

# ---- The screen (every one takes the window first) ---------------------------------------------

screen_of() { T capture-pane -p -t "e2e:$1"; }
# The page with colours. A line's trailing colour changes go: tmux keeps blanks that were once
# written apart from blanks never written, though both look the same.
page_of() { T capture-pane -p -e -t "e2e:$1" | sed 's/\(\x1b\[[0-9;]*m\)*$//'; }
shows() { T capture-pane -p -J -t "e2e:$1" | grep -qF -- "$2"; }  # -J: wrapped lines as one
row_of() { screen_of "$1" | sed -n "$(($2 + 1))p"; }             # window row, rows from 0
glyph_at() {                                                      # window column row
  local text
  text=$(row_of "$1" "$3")
  printf '%s' "${text:$2:1}"
}
glyph_is() { [ "$(glyph_at "$1" "$2" "$3")" = "$4" ]; }  # window column row glyph
# The message place: row 24 from column 54, without the blanks after the message.
message_of() {
  local text
  text=$(row_of "$1" 24)
  text=${text:54}
  printf '%s' "${text%"${text##*[! ]}"}"
}
message_is() { [ "$(message_of "$1")" = "$2" ]; }
# The colours tmux keeps for the cell at column $2 of row $3, as "foreground background" (their
# SGR numbers, - for the terminal's default), read from the page with colours.
cell_colours() {  # window column row
  local text seq params i col=0 fg=- bg=-
  text=$(T capture-pane -p -e -t "e2e:$1" | sed -n "$(($3 + 1))p")
  while [ -n "$text" ]; do
    if [ "${text:0:2}" = $'\e[' ]; then
      seq=${text%%m*}
      text=${text#*m}
      IFS=';' read -ra params <<<"${seq:2}"
      [ ${#params[@]} -eq 0 ] && params=(0)
      for ((i = 0; i < ${#params[@]}; i++)); do
        case ${params[i]} in
          0) fg=- bg=- ;;
          38) fg=${params[i + 2]}; i=$((i + 2)) ;;
          48) bg=${params[i + 2]}; i=$((i + 2)) ;;
          39) fg=- ;;
          49) bg=- ;;
          3[0-7] | 9[0-7]) fg=${params[i]} ;;
          4[0-7] | 10[0-7]) bg=${params[i]} ;;
        esac
      done
    else
      [ "$col" -eq "$2" ] && { echo "$fg $bg"; return; }
      text=${text:1}
      col=$((col + 1))
    fi
  done
}
cursor_of() { T display-message -p -t "e2e:$1" '#{cursor_x},#{cursor_y}'; }
cursor_is() { [ "$(cursor_of "$1")" = "$2" ]; }  # a test within can poll: it reads the cursor anew
screen_is() { [ "$(screen_of "$1")" = "$2" ] && [ "$(cursor_of "$1")" = "$3" ]; }  # window text cursor
mouse_flag_is() { [ "$(T display-message -p -t "e2e:$1" '#{mouse_sgr_flag}')" = "$2" ]; }

# ---- The files ---------------------------------------------------------------------------------

no_file() { [ ! -e "$set/$1" ] || fail "$1 was left behind"; }
has_file() { [ -e "$set/$1" ] || fail "$1 is missing"; }
saved() { within test -e "$set/maptemp.old" || fail "no save"; }
same_as_demo() {
  cmp -s "$set/maptemp.wl1" "$work/demo/maptemp.wl1" && cmp -s "$set/maphead.wl1" "$work/demo/maphead.wl1" ||
    fail "the map files changed"
}
# $set differs from the demo set in exactly the lines given (cells, titles and magic words, one
# a line as --diff lists them; "" for none).
differs_by() {
  local out
  out=$("$vellori" --diff "$work/demo" "$set" | grep -v ' differs\?$\|in all$\|^The map sets are the same$')
  [ "$out" = "$1" ] || fail "the differences are '$out', expected '$1'"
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
    fresh_server
  done
  [ "$failures" -eq 0 ]
  exit
}
