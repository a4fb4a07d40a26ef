#!/usr/bin/env bash
# End-to-end: the editor in tmux as a user meets it. Each case starts build/vellori on a fresh
# copy of the demo set in an 80x25 tmux window (TERM=xterm-256color), types the bytes a terminal
# sends, reads the screen with capture-pane and looks at the files afterwards.
#   e2e.sh VELLORI MAKE_DEMO_SET CODE_FILES_DIR [CASE...]   (no CASE: every case)
# Exit status 0 when every case passed, 1 when one failed, 77 (skipped) without tmux.
set -u
# The harness: the editor in tmux windows, keys, waiting, the screen and file checks, run_cases.
source "$(dirname "$0")/harness.sh"

# Keys, as a terminal sends them.
ESC=1b
PLACE_CHANGE=(45 45 2c 20)  # E E: map mode; ',': the code before Floor; Space: placed at the start
CHANGED_CELL="level 1 map 2,31 0x6e Tiles -> 0x6b Water"
OSC_COLOUR_REPLY=(1b 5d 34 3b 31 3b 72 67 62 3a 63 64 63 64 2f 30 30 30 30 2f 30 30 30 30 1b 5c)

case_first_screen() {
  new_set
  start ed
  wait_screen ed "Level : 1" || return
  local s
  s=$(screen_of ed)
  [[ "$(sed -n 1p <<<"$s")" == *"█ Level : 1" ]] || fail "row 0: $(sed -n 1p <<<"$s")"
  [[ "$(sed -n 2p <<<"$s")" == *"█ Gatehouse" ]] || fail "row 1: $(sed -n 2p <<<"$s")"
  [[ "$(sed -n 3p <<<"$s")" == *"Vellori V2.0" ]] || fail "row 2: $(sed -n 3p <<<"$s")"
  [[ "$(sed -n 25p <<<"$s")" == " Edit mode Off    <S> to save"* ]] || fail "status row: $(sed -n 25p <<<"$s")"
  [ "$(wc -l <<<"$s")" -eq 25 ] || fail "not 25 rows"
  has_file .vellori.lock
  no_file .vellori.journal
  # Leaving with nothing changed: at once, the exit screen stays on the terminal, and the set's
  # directory holds what it held before.
  keys ed $ESC
  wait_end ed 0
  wait_screen ed "Thank you for using this editor." || return
  shows ed "Level : 1" && fail "the editor's screen is still there"
  [ "$(ls -A "$set" | sort | tr '\n' ' ')" = "MAPCODE.cdt OBJCODE.cdt maphead.wl1 maptemp.wl1 " ] ||
    fail "files left: $(ls -A "$set" | tr '\n' ' ')"
}

case_place_and_save() {
  new_set
  start ed
  wait_screen ed "Level : 1" || return
  keys ed "${PLACE_CHANGE[@]}"
  wait_screen ed "Edit mode - Map: 0x6b" || return
  has_file .vellori.journal
  keys ed 53  # S
  saved
  within test ! -e "$set/.vellori.journal" || fail "the journal outlived the save"
  keys ed $ESC  # saved: leaves without asking
  wait_end ed 0
  differs_by "$CHANGED_CELL"
  cmp -s "$set/maptemp.old" "$work/demo/maptemp.wl1" || fail "the backup is not the old file"
  no_file .vellori.lock
}

# Columns $2 to $3 of row 24 without the blanks at the end, counted in characters (the row holds
# glyphs of more than one byte).
row_24() {
  local LC_ALL=C.UTF-8 row
  row=$(screen_of "$1" | sed -n 25p)
  row=${row:$2:$(($3 - $2 + 1))}
  echo "${row%"${row##*[! ]}"}"
}

# After S the message place (row 24 from column 54) says "Saved" until the next key; the rest of
# the status row is as it was, and after the key all of it is (the editor's tests hold the
# colours to that).
case_saved_until_the_next_key() {
  new_set
  start ed
  wait_screen ed "Level : 1" || return
  keys ed "${PLACE_CHANGE[@]}"
  wait_screen ed "Edit mode - Map: 0x6b" || return
  local before
  before=$(screen_of ed | sed -n 25p)
  keys ed 53  # S
  within message_is ed Saved || { fail "no Saved: '$(screen_of ed | sed -n 25p)'"; return; }
  has_file maptemp.old
  [ "$(row_24 ed 0 53)" = "$(sed 's/ *$//' <<<"$before")" ] || fail "the status line changed: $(row_24 ed 0 53)"
  keys ed 1b 5b 43  # Right
  within cursor_is ed 3,10 || fail "the cursor is at $(cursor_of ed), not 3,10"
  within message_is ed "" || fail "Saved is still there after the next key"
  [ "$(screen_of ed | sed -n 25p)" = "$before" ] || fail "the status row is not as before the save"
  keys ed $ESC  # saved: leaves without asking
  wait_end ed 0
  differs_by "$CHANGED_CELL"
}

# Over a slow link the rest of an arrow key comes well after its Esc: it is still the arrow, and
# nothing leaves or asks; an Esc alone then asks once the rest could no longer come.
case_arrow_with_a_late_tail() {
  new_set
  start ed
  wait_screen ed "Level : 1" || return
  keys ed "${PLACE_CHANGE[@]}"
  wait_screen ed "Edit mode - Map: 0x6b" || return
  keys ed $ESC
  sleep 0.3
  keys ed 5b 43  # [C: the rest of Right
  within cursor_is ed 3,10 || fail "the cursor is at $(cursor_of ed), not 3,10"
  sleep 0.7
  shows ed "Save (Y/N)" && fail "the leave question came up"
  ended ed && fail "the editor ended"
  keys ed $ESC
  wait_screen ed "Map altered, but not saved - Save (Y/N)" || return
  keys ed 6e  # n
  wait_end ed 0
  same_as_demo
}

# A window too small for the page is told how much to grow: at the start (the editor refuses it)
# and while editing (the notice, until the window is large enough again).
case_small_window_named_the_fix() {
  new_set
  start ed
  wait_screen ed "Level : 1" || return
  T resize-window -t e2e:ed -x 79 -y 25
  wait_screen ed "Make the window one column wider" || return
  T resize-window -t e2e:ed -x 40 -y 10
  wait_screen ed "Make the window 40 columns wider and 15" || return
  [ "$(screen_of ed | sed -n 5p)" = "rows taller" ] || fail "row 4: $(screen_of ed | sed -n 5p)"
  T resize-window -t e2e:ed -x 80 -y 25
  wait_screen ed "Level : 1" || return
  shows ed "Make the window" && fail "the notice is still there"
  keys ed $ESC
  wait_end ed 0

  T set-option -t e2e default-size 79x25
  start small
  wait_end small 1
  wait_screen small "vellori: this terminal is 79x25; Vellori needs 80x25:" || return
  wait_screen small "         make the window one column wider" || return
}

title_of() { T display-message -p -t "e2e:$1" '#{pane_title}'; }
title_is() { [ "$(title_of "$1")" = "$2" ]; }

# The window's title names the set while the editor runs, with " (modified)" while there are
# unsaved changes, and the title from before comes back when it ends.
case_window_title() {
  new_set
  start ed
  local before
  before=$(T display-message -p -t e2e:ed '#{host}')
  local name=$set  # the home directory stands as "~"
  [[ -n "${HOME:-}" && "$HOME" != / && "$set" == "$HOME"/* ]] && name="~${set#"$HOME"}"
  wait_screen ed "Level : 1" || return
  within title_is ed "Vellori - $name" || fail "the title is '$(title_of ed)'"
  keys ed "${PLACE_CHANGE[@]}"
  within title_is ed "Vellori - $name (modified)" || fail "the title is '$(title_of ed)' after a change"
  keys ed 53  # S
  within title_is ed "Vellori - $name" || fail "the title is '$(title_of ed)' after the save"
  keys ed $ESC
  wait_end ed 0
  within title_is ed "$before" || fail "the title is '$(title_of ed)' after the end, not '$before'"
}

case_leave_question() {
  new_set
  start ed
  wait_screen ed "Level : 1" || return
  keys ed "${PLACE_CHANGE[@]}" $ESC
  wait_screen ed "Map altered, but not saved - Save (Y/N)" || return
  keys ed 6e  # n
  wait_end ed 0
  same_as_demo
  no_file .vellori.journal
  no_file .vellori.lock
}

# The editor on a fresh set in window ed, with PLACE_CHANGE made and in its journal.
editor_with_a_change() {
  new_set
  start ed
  wait_screen ed "Level : 1" || return
  keys ed "${PLACE_CHANGE[@]}"
  wait_screen ed "Edit mode - Map: 0x6b" || return
  within test -s "$set/.vellori.journal" || fail "no journal"
}

# A change, then the editor is ended by $1 (a signal name, or "window" for its window closed as
# when a connection drops) with the status $2; the next start offers the change, R restores
# it unsaved, and a yes at the leave question saves it.
ended_then_restored() {
  local how=$1 status=$2
  editor_with_a_change || return
  local pid
  pid=$(editor_pid)
  if [ "$how" = window ]; then
    T kill-window -t e2e:ed
    within eval '! kill -0 "$pid" 2>/dev/null' || { fail "the editor outlived its window"; return; }
  else
    kill -s "$how" "$pid"
    wait_end ed "$status"
  fi
  has_file .vellori.journal
  same_as_demo

  restored_and_saved
}

# The next start offers the journal's changes before the editor's screen; R restores them
# unsaved, and a yes at the leave question saves them: the set then differs by CHANGED_CELL.
restored_and_saved() {
  start again
  wait_screen again "found: R to restore them, D to discard, Esc" || return
  shows again "Level : 1" && fail "the editor's screen came before the answer"
  keys again 72  # r
  wait_screen again "Level : 1" || return
  keys again $ESC
  wait_screen again "Map altered, but not saved - Save (Y/N)" || return
  keys again 79  # y
  wait_end again 0
  differs_by "$CHANGED_CELL"
  no_file .vellori.journal
}

case_hangup_then_restore() { ended_then_restored HUP 129; }
case_window_closed_then_restore() { ended_then_restored window -; }
case_kill_then_restore() { ended_then_restored KILL 137; }

# A change undone leaves the set as saved: a kill then leaves no journal, and nothing is offered
# or in the way of a resave.
case_undone_change_leaves_no_journal() {
  editor_with_a_change || return
  keys ed 75  # u
  wait_screen ed "Undo: place" || return
  within eval '[ ! -e "$set/.vellori.journal" ]' || fail "the journal of an undone change is left"
  kill -s KILL "$(editor_pid)"
  wait_end ed 137
  (cd "$set" && "$vellori" --check) | grep -q '^journal:' && fail "--check reports unsaved changes"
  (cd "$set" && "$vellori" --resave >/dev/null) || fail "--resave refused"
  same_as_demo
}

case_second_editor_refused() {
  new_set
  start ed
  wait_screen ed "Level : 1" || return
  local pid
  pid=$(editor_pid)
  start second "'$set'"
  wait_end second 1
  wait_screen second "The map set in $set is open in another Vellori (pid $pid)" || return
  "$vellori" --check "$set" >/dev/null || fail "--check needs no lock"
  keys ed $ESC
  wait_end ed 0
}

# Another program writes the set while it is open: the save asks before writing over that.
case_changed_on_disk() {
  new_set
  start ed
  wait_screen ed "Level : 1" || return
  keys ed "${PLACE_CHANGE[@]}"
  wait_screen ed "Edit mode - Map: 0x6b" || return
  cp "$set/maptemp.wl1" "$work/other.wl1"
  echo "another program's bytes" >>"$work/other.wl1"
  cp "$work/other.wl1" "$set/maptemp.wl1"
  keys ed 53  # S
  wait_screen ed "Files changed on disk since loading - overwrite (Y/N)" || return
  keys ed 6e  # n: nothing is written
  wait_screen ed "Edit mode - Map: 0x6b" || return
  cmp -s "$set/maptemp.wl1" "$work/other.wl1" || fail "the other program's file was written over"
  keys ed 53 79  # S, y
  within test -e "$set/maptemp.old" || fail "no save after the yes"
  keys ed $ESC
  wait_end ed 0
  differs_by "$CHANGED_CELL"
}

# A terminal's answer to a colour query holds a 'c', which clears the level when taken as keys.
case_osc_reply_changes_nothing() {
  new_set
  start ed
  wait_screen ed "Level : 1" || return
  local before
  before=$(screen_of ed)
  keys ed "${OSC_COLOUR_REPLY[@]}"
  keys ed 36 34  # a move right and back: once it shows, the reply is behind us
  within shows ed "Obj_Code" || return
  sleep 0.2
  [ "$(screen_of ed)" = "$before" ] || { fail "the screen changed"; diff <(echo "$before") <(screen_of ed) | head; }
  no_file .vellori.journal
  keys ed $ESC  # nothing changed: leaves without asking
  wait_end ed 0
  same_as_demo
}

journal_holds() { "$vellori" --check "$set" | grep -q "^journal: unsaved changes of .*: $1 steps\?,"; }

# Keys $2..., and once the journal holds $1 steps, a kill: the journal is left in $set.
killed_after_changes() {
  local steps=$1
  shift
  start ed
  wait_screen ed "Level : 1" || return
  keys ed "$@"
  within journal_holds "$steps" || { fail "the journal never held $steps steps"; return 1; }
  kill -s KILL "$(editor_pid)"
  wait_end ed 137
}

# The files were saved by another run since the journal was written: it is set aside, never
# replayed, and the start-up says so.
case_journal_of_changed_files_set_aside() {
  new_set
  killed_after_changes 1 "${PLACE_CHANGE[@]}" || return
  # --force: a resave saves nothing over a pending journal otherwise.
  "$vellori" --resave --force "$set" >/dev/null || fail "the resave failed"
  start again
  wait_screen again "were made to files changed or saved since" || return
  wait_screen again "not restored, kept as .vellori.journal.old." || return
  keys again $ESC
  wait_end again 0
  has_file .vellori.journal.old
  no_file .vellori.journal
  no_file .vellori.lock
  same_as_demo
}

# The last record was cut off by the kill: R restores every whole record before it.
case_torn_journal_restores_the_whole_records() {
  new_set
  killed_after_changes 2 "${PLACE_CHANGE[@]}" 1b 5b 43 20 || return  # and Right, Space: 3,31 too
  truncate -s -3 "$set/.vellori.journal"
  restored_and_saved
}

# The overview and the information overlay as a user opens and closes them: Esc gives the page
# and the cursor back, Enter keeps the cursor where the overview moved it.
case_overview_and_info() {
  new_set
  start ed
  wait_screen ed "Edit mode Off" || return
  within cursor_is ed 2,10 || { fail "the cursor starts at $(cursor_of ed)"; return; }
  local page cursor=2,10
  page=$(screen_of ed)
  keys ed 69  # i
  wait_screen ed "Start: one marker, at 2,31" || return
  wait_screen ed "Any key closes" || return
  keys ed 1b 5b 42  # Down: closes it, moves nothing
  within screen_is ed "$page" "$cursor" || fail "the page after the information is not the page before"
  keys ed 76  # v
  wait_screen ed "Rows 6-55" || return
  keys ed 1b 5b 42 1b 5b 42 1b 5b 42 1b 5b 43  # Down three times, Right
  wait_screen ed "Col 3 Row 34" || return
  keys ed $ESC
  within screen_is ed "$page" "$cursor" || fail "the page after Esc is not the page before"
  keys ed 76 1b 5b 42 1b 5b 42 1b 5b 42 1b 5b 43 0d  # v, the same moves, Enter
  within cursor_is ed 3,13 || fail "the cursor is at $(cursor_of ed) after Enter, not 3,13"
  shows ed "Overview" && fail "the overview is still there"
  keys ed $ESC
  wait_end ed 0
  same_as_demo
}

# A set of one's own from nothing: --new makes the directory and the set, --check has nothing to
# say, and the editor opens it at its start marker, the wall down both sides of the map view and
# floor between; a change placed and saved is all that differs afterwards.
case_new_set_then_edit() {
  set="$work/new-$RANDOM/levels"
  local out pristine="$work/new-pristine-$RANDOM"
  out=$("$vellori" --new "$set") || { fail "--new exited $?: $out"; return; }
  [ "$(ls -A "$set" | tr '\n' ' ')" = "MAPCODE.cdt OBJCODE.cdt maphead.wl1 maptemp.wl1 " ] ||
    fail "--new left: $(ls -A "$set" | tr '\n' ' ')"
  out=$("$vellori" --check "$set") || fail "--check of the new set exited $?"
  [ "$(tail -n 1 <<<"$out")" = "No findings" ] || fail "--check ends with '$(tail -n 1 <<<"$out")'"
  "$vellori" --new "$set" 2>/dev/null && fail "a second --new wrote over the set"
  cp -r "$set" "$pristine"
  start ed
  wait_screen ed "Level : 1" || return
  wait_screen ed "Level 1" || return
  local s
  s=$(screen_of ed)
  [[ "$(sed -n 5p <<<"$s")" == "█$(printf '·%.0s' {1..62})█ F1-F10: Level" ]] || fail "row 4: $(sed -n 5p <<<"$s")"
  [[ "$(sed -n 11p <<<"$s")" == "█$(printf '·%.0s' {1..31})↑"* ]] || fail "row 10: $(sed -n 11p <<<"$s")"
  [[ "$(sed -n 25p <<<"$s")" == " Edit mode Off    <S> to save"* ]] || fail "status row: $(sed -n 25p <<<"$s")"
  keys ed 45 45 2e 20  # E E: map mode; '.': the code after Floor (Carpet); Space: placed at the start
  wait_screen ed "Edit mode - Map: 0x6d" || return
  keys ed 53 $ESC  # S, then Esc: leaves without asking only when the save went through
  wait_end ed 0
  out=$("$vellori" --diff "$pristine" "$set" | head -n 1)
  [ "$out" = "level 1 map 32,32 0x6c Floor -> 0x6d Carpet" ] || fail "the save changed '$out'"
}

all_cases=(first_screen place_and_save saved_until_the_next_key arrow_with_a_late_tail small_window_named_the_fix
           window_title leave_question hangup_then_restore window_closed_then_restore
           kill_then_restore undone_change_leaves_no_journal second_editor_refused changed_on_disk osc_reply_changes_nothing
           journal_of_changed_files_set_aside torn_journal_restores_the_whole_records overview_and_info
           new_set_then_edit)
run_cases
