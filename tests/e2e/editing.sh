#!/usr/bin/env bash
# End-to-end: the editing commands in a real terminal. Each case starts the editor on a fresh
# copy of the demo set in an 80x25 tmux window, types the bytes a terminal sends for the keys
# (u, Ctrl-Z, U, Ctrl-Y, Ctrl-R, d, b, f, o, y, x, ] [ | -, p, P, R, / \ *, j, Tab, ?, t, l, h,
# v, i and the mouse), reads the screen and, after a save, compares the files with the demo set.
#   editing.sh VELLORI MAKE_DEMO_SET CODE_FILES_DIR [CASE...]   (no CASE: every case)
# Exit status 0 when every case passed, 1 when one failed, 77 (skipped) without tmux.
set -u
export LC_ALL=C.UTF-8  # the screen's glyphs are counted as characters, not bytes
source "$(dirname "$0")/harness.sh"

# Starts the editor with the arguments given on a fresh copy of the demo set ($set); its exit
# status goes to $work/status when it ends.
servers=0
start() {
  fresh_set
  run_editor "$@"
}
fresh_set() {
  set="$work/$case_name"
  rm -rf "$set"
  cp -r "$work/demo" "$set"
}
# Starts the editor on $set as it is.
run_editor() {
  T kill-server 2>/dev/null
  servers=$((servers + 1))
  socket="$socket_base-$servers"
  rm -f "$work/status"
  T new-session -d -s ed -x 80 -y 25 \
    "cd '$set' && env TERM=xterm-256color '$vellori' $*; echo \$? > '$work/status'; exec sleep 600"
  wait_for "the editor's screen" shows "Level : 1"
}

# Polls the test given for up to fifteen seconds (a busy machine may take a while to start it).
within() {
  local i
  for ((i = 0; i < 300; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  "$@"
}
wait_for() {  # description test...
  local what=$1
  shift
  within "$@" || { fail "never: $what"; T capture-pane -p | sed '/^ *$/d; s/^/    | /'; return 1; }
}

keys() { T send-keys -t ed -H "$@"; }
screen() { T capture-pane -p -t ed; }
shows() { screen | grep -qF -- "$1"; }
line() { screen | sed -n "$(($1 + 1))p"; }  # screen row, from 0
at() {  # the glyph at screen column $1, row $2
  local text
  text=$(line "$2")
  printf '%s' "${text:$1:1}"
}
glyph_is() { [ "$(at "$1" "$2")" = "$3" ]; }
# The message place: row 24 from column 54, without the blanks after the message.
message() {
  local text
  text=$(line 24)
  text=${text:54}
  printf '%s' "${text%"${text##*[! ]}"}"
}
message_is() { [ "$(message)" = "$1" ]; }
cursor_at() { [ "$(T display -p -t ed '#{cursor_x},#{cursor_y}')" = "$1" ]; }
ended() { [ -s "$work/status" ]; }
# The page with colours. A line's trailing colour changes go: tmux keeps blanks that were once
# written apart from blanks never written, though both look the same.
page() { T capture-pane -p -e -t ed | sed 's/\(\x1b\[[0-9;]*m\)*$//'; }
mouse_flag_is() { [ "$(T display -p -t ed '#{mouse_sgr_flag}')" = "$1" ]; }
# The colours tmux keeps for the cell at screen column $1 of row $2, as "foreground background"
# (their SGR numbers, - for the terminal's default), read from the page with colours.
cell_colours() {
  local text seq params i col=0 fg=- bg=-
  text=$(T capture-pane -p -e -t ed | sed -n "$(($2 + 1))p")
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
      [ "$col" -eq "$1" ] && { echo "$fg $bg"; return; }
      text=${text:1}
      col=$((col + 1))
    fi
  done
}

# Types keys and waits until the message place says $1.
says() {  # message keys...
  local text=$1
  shift
  keys "$@"
  wait_for "the message '$text' after keys $*" message_is "$text"
}

# Leaves the editor with Esc (answering n at the question when $1 is "ask") and waits for the end.
leave() {
  keys "$ESC"
  if [ "${1:-}" = ask ]; then
    wait_for "the leave question" shows "Map altered, but not saved - Save (Y/N)" || return
    keys 6e
  fi
  within ended || { fail "the editor did not end"; return 1; }
  [ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status")"
}

# The saved set differs from the demo set in exactly these cells, one a line as --diff lists them.
differs_by() {
  local out
  out=$("$vellori" --diff "$work/demo" "$set" | grep '^level .* -> ')
  [ "$out" = "$1" ] || fail "the saved changes are '$out', expected '$1'"
}
saved() { within test -e "$set/maptemp.old" || fail "no save"; }

# Bytes of the keys. The demo's level 1 starts at cell 2,31, on screen row 10 (the view shows
# rows 21 to 44); rows 30 to 33 are a corridor of Tiles (6e) between stone walls, rows 22 to 28
# rooms of Floor (6c).
ESC=1b TAB=09 ENTER=0d BACKSPACE=7f
CTRL_Z=1a CTRL_Y=19 CTRL_R=12
RIGHT=(1b 5b 43) LEFT=(1b 5b 44) UP=(1b 5b 41) DOWN=(1b 5b 42) END=(1b 5b 46)
F1=(1b 4f 50) F2=(1b 4f 51)
WATER=(45 45 2c)  # E E: Map mode; ',': the code before Floor, Water (6b), shown as ≈
mouse() { printf '1b 5b 3c %s' "$(printf '%s' "$1" | od -An -tx1)"; }  # an SGR report, 1-based

case_undo_and_redo() {
  start || return
  keys "${WATER[@]}" "${RIGHT[@]}" 20  # Space: Water at 3,31
  wait_for "the placed water" glyph_is 3 10 "≈" || return
  says "Undo: place, 1 cell" 75 || return
  glyph_is 3 10 "·" || fail "u left the cell"
  says "Nothing to undo" $CTRL_Z || return
  says "Redo: place, 1 cell" 55 || return
  glyph_is 3 10 "≈" || fail "U did not bring the cell back"
  says "Nothing to redo" $CTRL_Y || return
  says "Undo: place, 1 cell" $CTRL_Z || return
  says "Redo: place, 1 cell" $CTRL_R || return
  # Saved, then a second place undone: back at the saved state, Esc leaves without the question.
  keys 53
  saved
  keys "${RIGHT[@]}" 20
  wait_for "the second water" glyph_is 4 10 "≈" || return
  says "Undo: place, 1 cell" 75 || return
  leave
  differs_by "level 1 map 3,31 0x6e Tiles -> 0x6b Water"
}

case_undo_to_the_loaded_state() {
  start || return
  keys "${WATER[@]}" 20 "${RIGHT[@]}" 20
  says "Undo: place, 1 cell" 75 || return
  cursor_at 3,10 || fail "the cursor is not on the cell undone"
  keys 75
  wait_for "the cursor on the first cell undone" cursor_at 2,10 || return
  message_is "Undo: place, 1 cell" || fail "the second undo said '$(message)'"
  leave  # nothing differs from the files: no question
  differs_by ""
  # Redone past the saved state, the question comes back.
  start || return
  keys "${WATER[@]}" 20
  says "Undo: place, 1 cell" 75 || return
  says "Redo: place, 1 cell" 55 || return
  leave ask
  differs_by ""
}

# Each level keeps its own history across F-key switches; a clear comes back whole.
case_history_per_level() {
  start || return
  keys "${WATER[@]}" 20 "${F2[@]}"
  wait_for "level 2" shows "Level : 2" || return
  says "Nothing to undo" 75 || return
  keys 63  # c: level 2 cleared
  wait_for "level 2 cleared" shows "Level : 2" || return
  keys 75  # the cells that held the clear's codes already did not change
  wait_for "the clear undone" eval 'message | grep -qx "Undo: clear, [0-9]* cells"' || return
  keys "${F1[@]}"
  wait_for "level 1 again" shows "Level : 1" || return
  says "Undo: place, 1 cell" 75 || return
  keys 53
  saved
  leave
  differs_by ""
}

case_draw() {
  start || return
  says "Draw" "${WATER[@]}" 64 || return
  keys "${RIGHT[@]}" "${RIGHT[@]}"
  wait_for "the drawn trail" glyph_is 4 10 "≈" || return
  glyph_is 3 10 "≈" || fail "the cell passed through is not drawn"
  says "Draw off" 64 || return
  keys "${RIGHT[@]}"
  wait_for "the cursor moved on" cursor_at 5,10 || return
  glyph_is 5 10 "·" || fail "drawing went on after d off"
  says "Undo: draw, 3 cells" 75 || return
  says "Redo: draw, 3 cells" 55 || return
  keys 53
  saved
  leave
  differs_by "level 1 map 2,31 0x6e Tiles -> 0x6b Water
level 1 map 3,31 0x6e Tiles -> 0x6b Water
level 1 map 4,31 0x6e Tiles -> 0x6b Water"
}

case_block_fill_and_outline() {
  start || return
  keys "${WATER[@]}" "${RIGHT[@]}" "${RIGHT[@]}" 62  # b at 4,31
  says "Block 3x2" "${RIGHT[@]}" "${RIGHT[@]}" "${DOWN[@]}" || return
  says "Fill: 6 cells" 66 || return
  glyph_is 6 11 "≈" || fail "the block's corner is not filled"
  # A block marked up and left from 20,33 to 16,30, in stone wall: only its edge takes it.
  keys $TAB 30 31 $ENTER  # the picker: 01, Stone_wall
  wait_for "Stone_wall chosen" shows "Edit mode - Map: 0x01 Stone_wall" || return
  keys "${DOWN[@]}"  # 6,33
  for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14; do keys "${RIGHT[@]}"; done
  wait_for "the cursor at 20,33" cursor_at 20,12 || return
  keys 62
  for _ in 1 2 3 4; do keys "${LEFT[@]}"; done
  says "Block 5x4" "${UP[@]}" "${UP[@]}" "${UP[@]}" || return
  says "Outline: 14 cells" 6f || return
  glyph_is 16 9 "█" || fail "the outline's corner"
  glyph_is 18 10 "·" || fail "the outline filled the inside"
  keys 53
  saved
  leave
  local out
  out=$("$vellori" --diff "$work/demo" "$set" | grep -c ' -> ')
  [ "$out" = 20 ] || fail "$out cells changed, expected 6 filled and 14 outlined"
}

# A stone wall drawn across the corridor at column 30 (rows 30 to 33) makes a hole in the
# Tiles: the flood fill stays on its side, R reaches both.
case_flood_fill_and_replace() {
  start || return
  keys 45 45 $TAB 30 31 $ENTER
  wait_for "Stone_wall chosen" shows "Edit mode - Map: 0x01 Stone_wall" || return
  local i
  for ((i = 0; i < 28; i++)); do keys "${RIGHT[@]}"; done
  wait_for "the cursor at 30,31" cursor_at 30,10 || return
  keys 64 "${UP[@]}" "${DOWN[@]}" "${DOWN[@]}" "${DOWN[@]}"
  wait_for "the wall's foot" glyph_is 30 12 "█" || return
  says "Draw off" 64 || return
  keys "${LEFT[@]}" $TAB 36 62 $ENTER  # 29,33; Water
  wait_for "Water chosen" shows "Edit mode - Map: 0x6b Water" || return
  says "Fill: 116 cells" 66 || return  # columns 1 to 29 of rows 30 to 33
  glyph_is 1 9 "≈" || fail "the corridor's far corner is not filled"
  glyph_is 31 10 "·" || fail "the fill went through the wall"
  glyph_is 10 13 "║" || fail "the fill went through the door"
  says "Undo: fill, 116 cells" 75 || return
  says "Replace: 244 cells" 52 || return  # every Tiles cell: 248 less the wall's 4
  glyph_is 31 10 "≈" || fail "R left the far side"
  keys 53
  saved
  leave
  [ "$("$vellori" --diff "$work/demo" "$set" | grep -c '0x6e Tiles -> 0x6b Water')" = 244 ] ||
    fail "the saved set does not hold the replace"
}

case_copy_and_paste() {
  start || return
  keys "${WATER[@]}" "${RIGHT[@]}" 20 "${LEFT[@]}" 62 "${RIGHT[@]}"  # block 2..3,31: start and water
  says "Copied 2x1" 79 || return
  keys "${DOWN[@]}" "${DOWN[@]}"
  says "Paste: 1 cell" 70 || return  # map plane: Tiles at 3,33, Water at 4,33 (3,33 held Tiles)
  glyph_is 4 12 "≈" || fail "the pasted water"
  keys "${END[@]}"
  wait_for "the cursor at the row's end" cursor_at 63,12 || return
  says "Paste: 1 cell" 70 || return  # cut at the right edge: only the first column fits
  keys "${UP[@]}" "${UP[@]}" "${UP[@]}" "${UP[@]}"  # 63,29: a wall
  keys "${LEFT[@]}" "${LEFT[@]}" "${LEFT[@]}" "${DOWN[@]}" "${DOWN[@]}"  # 60,31
  keys 50  # P: both planes, Water and the start marker, which makes two
  wait_for "the paste and its second start" \
    eval 'line 24 | grep -qF " Paste: 2 cells; 2 start markers: the last in row order counts"' || return
  glyph_is 60 10 "→" || fail "P left the object plane"
  keys 53
  saved
  leave
  differs_by "level 1 map 3,31 0x6e Tiles -> 0x6b Water
level 1 map 61,31 0x6e Tiles -> 0x6b Water
level 1 map 4,33 0x6e Tiles -> 0x6b Water
level 1 map 63,33 0x01 Stone_wall -> 0x6e Tiles
level 1 obj 60,31 0x00 Nothing -> 0x14 Start_east"
}

case_find() {
  start || return
  keys "${WATER[@]}" "${RIGHT[@]}" "${RIGHT[@]}" 20 "${END[@]}"
  wait_for "the cursor at the row's end" cursor_at 63,10 || return
  keys 2f  # wraps through the level to 4,31
  wait_for "the cursor on the water" cursor_at 4,10 || return
  message_is "Found 1 of 1" || fail "find said '$(message)'"
  says "Not found" 3c 2f || return
  cursor_at 4,10 || fail "Not found moved the cursor"
  leave ask
}

# Tab, ?, t and Esc: each overlay or prompt gives the page back exactly, and Esc never leaves
# from one of them.
case_overlays() {
  start || return
  keys "${WATER[@]}"
  wait_for "Map mode" shows "Edit mode - Map: 0x6b Water" || return
  local before
  before=$(page)
  keys $TAB
  wait_for "the code picker" shows "Map codes" || return
  keys $ESC
  wait_for "the picker gone" eval '! shows "Map codes"' || return
  keys 3f
  wait_for "the help" shows "u Ctrl-Z" || return
  keys $ESC
  wait_for "the help gone" eval '! shows "u Ctrl-Z"' || return
  keys 74
  wait_for "the title prompt" shows "Title: Gatehouse" || return
  keys 41 $ESC
  wait_for "the prompt gone" eval '! shows "Title:"' || return
  keys 62
  wait_for "the block" message_is "Block 1x1" || return
  keys $ESC
  wait_for "the block gone" message_is "" || return
  [ "$(page)" = "$before" ] || { fail "the page is not as before"; diff <(echo "$before") <(page) | cat -v; }
  ended && fail "Esc left the editor"
  # The help's key is taken by the help alone.
  keys 3f
  wait_for "the help" shows "u Ctrl-Z" || return
  keys "${RIGHT[@]}"
  wait_for "the help gone" eval '! shows "u Ctrl-Z"' || return
  cursor_at 2,10 || fail "the key that closed the help moved the cursor"
  # Esc ends drawing too, and the next Esc asks, as a change was drawn.
  says "Draw" 64 || return
  keys $ESC
  wait_for "drawing ended" message_is "" || return
  ended && fail "Esc left the editor while drawing"
  leave ask
}

case_picker_and_title() {
  start || return
  keys 45 45 $TAB
  wait_for "the code picker" shows "Map codes" || return
  keys 31 30 $ENTER  # 10: Door_east_west
  wait_for "the chosen code" shows "Edit mode - Map: 0x10 Door_east_west" || return
  keys 74 $BACKSPACE $BACKSPACE $BACKSPACE $BACKSPACE 59 61 72 64
  wait_for "the typed title" shows "Title: GatehYard" || return
  keys $ENTER
  wait_for "the new title in the panel" eval 'line 1 | grep -q "GatehYard"' || return
  says "Undo: title" 75 || return
  line 1 | grep -q " Gatehouse" || fail "undo left the title"
  says "Redo: title" 55 || return
  keys 53
  saved
  leave
  "$vellori" --check "$set" | grep -q 'title "GatehYard"' || fail "the title was not saved"
}

case_mouse() {
  start || return
  mouse_flag_is 1 || fail "mouse reports are off"
  keys $(mouse "0;13;5M") $(mouse "0;13;5m")  # a click: the cursor to 12,25
  wait_for "the cursor at the click" cursor_at 12,4 || return
  keys "${WATER[@]}"
  keys $(mouse "0;4;3M") $(mouse "32;5;3M") $(mouse "32;8;4M") $(mouse "0;8;4m")
  wait_for "the drag's end" glyph_is 7 3 "≈" || return
  glyph_is 3 2 "≈" || fail "the press cell of the drag"
  glyph_is 5 2 "≈" || fail "a cell the drag passed"
  says "Undo: draw, 5 cells" 75 || return
  keys $(mouse "2;1;1M") $(mouse "2;1;1m")  # a right click gets the stone wall's code
  wait_for "the code got" shows "Edit mode - Map: 0x01 Stone_wall" || return
  keys $(mouse "65;30;10M")  # the wheel: three rows down
  wait_for "the cursor three rows down" cursor_at 3,5 || return
  leave
  mouse_flag_is 0 || fail "mouse reports left on"
  # --no-mouse leaves the mouse to the terminal.
  start --no-mouse || return
  mouse_flag_is 0 || fail "mouse reports on with --no-mouse"
  leave
}

# 256 steps are kept: the 257th place pushes the first out and says so, once; the loaded state
# is then out of reach, so leaving asks.
case_oldest_undo_dropped() {
  start || return
  local i places=() undos=()
  for ((i = 0; i < 256; i++)); do places+=(2e 20); undos+=(75); done  # '.' and Space: a new code each time
  keys 45 45 "${places[@]}"
  # The cell's code goes round from Tiles (6e) to 6d, 6e, ... and is Floor (6c) only at the end.
  wait_for "256 places" shows "Map_Code:0x6c" || return
  message_is "" || fail "a message before the history was full: '$(message)'"
  says "Oldest undo dropped" 2e 20 || return
  keys 43
  wait_for "the notice gone" message_is "" || return
  says "Nothing to undo" "${undos[@]}" 75 || return
  glyph_is 2 10 "→" || fail "the start marker"
  leave ask
}

# The brush stays on across a change of its code: walls, then doors, each stretch one undo step;
# a click while drawing places too.
case_brush() {
  start || return
  keys 45 45 $TAB 30 31 $ENTER "${RIGHT[@]}"  # Stone_wall; 3,31, off the start marker
  wait_for "Stone_wall chosen" shows "Edit mode - Map: 0x01 Stone_wall" || return
  says "Draw" 64 "${RIGHT[@]}" "${RIGHT[@]}" "${RIGHT[@]}" || return  # walls at 3..6,31
  keys 3e  # '>': Door_north_south, drawing still on
  wait_for "the door code" shows "Edit mode - Map: 0x11 Door_north_south" || return
  message_is "Draw" || fail "the code change ended drawing: '$(message)'"
  keys "${RIGHT[@]}" "${RIGHT[@]}"  # doors at 7,31 and 8,31
  wait_for "the doors" glyph_is 8 10 "║" || return
  glyph_is 6 10 "█" || fail "the wall the code changed on"
  glyph_is 7 10 "║" || fail "the first door"
  keys $(mouse "0;9;13M") $(mouse "0;9;13m")  # a click while drawing: a door at 8,33
  wait_for "the clicked door" glyph_is 8 12 "║" || return
  says "Draw off" 64 || return
  says "Undo: draw, 1 cell" 75 || return
  says "Undo: draw, 2 cells" 75 || return
  glyph_is 7 10 "·" || fail "the doors' undo"
  glyph_is 6 10 "█" || fail "the doors' undo took a wall"
  says "Undo: draw, 4 cells" 75 || return
  says "Redo: draw, 4 cells" 55 || return
  says "Redo: draw, 2 cells" 55 || return
  keys 53
  saved
  leave
  differs_by "level 1 map 3,31 0x6e Tiles -> 0x01 Stone_wall
level 1 map 4,31 0x6e Tiles -> 0x01 Stone_wall
level 1 map 5,31 0x6e Tiles -> 0x01 Stone_wall
level 1 map 6,31 0x6e Tiles -> 0x01 Stone_wall
level 1 map 7,31 0x6e Tiles -> 0x11 Door_north_south
level 1 map 8,31 0x6e Tiles -> 0x11 Door_north_south"
}

# With a block marked, R replaces and / \ * find only inside it.
case_block_replace_and_find() {
  start || return
  keys "${WATER[@]}" "${UP[@]}" "${RIGHT[@]}" 62 "${RIGHT[@]}" "${RIGHT[@]}" "${RIGHT[@]}"  # b at 3,30
  says "Block 4x2" "${DOWN[@]}" || return
  says "Replace: 8 cells" 52 || return  # the block's Tiles, not the level's 248
  glyph_is 3 9 "≈" || fail "the block's corner"
  glyph_is 7 9 "·" || fail "R went past the block"
  keys 62 "${LEFT[@]}" "${LEFT[@]}" "${LEFT[@]}"
  says "Block 5x1" "${LEFT[@]}" || return  # 2,31 to 6,31
  says "Found 1 of 4" 2f || return
  cursor_at 3,10 || fail "the first water of the block"
  says "Found 2 of 4" 2f || return
  says "Found 1 of 4" 5c || return
  says "Block 5x1" "${RIGHT[@]}" || return  # the find held the block
  keys $ESC
  wait_for "the block ended" message_is "" || return
  says "Found 7 of 8" 2a || return  # '*' from 4,31: the level's Water
  cursor_at 5,10 || fail "'*' went elsewhere"
  says "Found 6 of 8" 5c || return
  keys $TAB 31 33 $ENTER "${END[@]}"  # Elevator_door, at 63,31 alone
  wait_for "the cursor at the row's end" cursor_at 63,10 || return
  says "Only one, at the cursor" 2f || return
  keys 53
  saved
  leave
  [ "$("$vellori" --diff "$work/demo" "$set" | grep -c '0x6e Tiles -> 0x6b Water')" = 8 ] ||
    fail "the saved set does not hold the block's replace"
}

# Copy, turn, flip, cut and paste both planes: the copy's empty objects leave the level's, and
# a second start marker is said.
case_transform_and_paste() {
  start || return
  keys 45 45 "${LEFT[@]}" 62 "${RIGHT[@]}" "${RIGHT[@]}" "${UP[@]}"  # 1,31 to 3,30: the start in it
  says "Copied 3x2" 79 || return
  says "Turned right 2x3" 5d || return
  says "Flipped left-right 2x3" 7c || return
  says "Flipped left-right 2x3" 7c || return  # and back
  keys 6a 31 30 2c 33 36 $ENTER  # j 10,36: a room of Floor
  wait_for "the cursor at 10,36" cursor_at 10,15 || return
  keys 50
  wait_for "the second start" eval 'line 24 | grep -qF "Paste: 7 cells; 2 start markers: the last in row order counts"' ||
    return
  glyph_is 10 16 "→" || fail "the turned start marker"
  keys 6a 31 37 2c 33 36 $ENTER 50  # j 17,36, P: the copy's empty cell over the object at 18,37
  wait_for "the third start" eval 'line 24 | grep -qF "3 start markers"' || return
  keys "${RIGHT[@]}"
  wait_for "the status row back" shows "Edit mode - Map: 0x6c Floor" || return
  keys 62 "${RIGHT[@]}"
  says "Cut 2x1" 78 || return  # 18,36 and 19,36: Floor and Tiles, cut to Floor
  says "Undo: cut, 1 cell" 75 || return
  says "Redo: cut, 1 cell" 55 || return
  keys 53
  saved
  leave
  local diff
  diff=$("$vellori" --diff "$work/demo" "$set")
  [ "$(grep -c 'map 1[01],3[678] 0x6c Floor -> 0x6e Tiles' <<<"$diff")" = 6 ] || fail "the first paste's map"
  grep -q 'obj 10,37 0x00 Nothing -> 0x14 Start_east' <<<"$diff" || fail "the first paste's start"
  grep -q 'obj 17,37 0x00 Nothing -> 0x14 Start_east' <<<"$diff" || fail "the second paste's start"
  grep -q 'obj 18,37' <<<"$diff" && fail "the object under the copy's empty cell went"
  grep -q 'map 18,36' <<<"$diff" && fail "the cut left the Tiles"
  "$vellori" --check "$set" | grep -q 'level 1: 3 start markers' || fail "--check does not see three starts"
}

# j: a position typed on the status row; a bad one says why, Esc drops it.
case_go_to() {
  start || return
  keys 6a
  wait_for "the prompt" shows "Go to column,row:" || return
  keys 34 30 2c 35 30 $ENTER  # 40,50: the view follows to rows 31 to 54
  wait_for "the cursor at 40,50" cursor_at 40,19 || return
  shows "Edit mode Off" || fail "the status row did not come back"
  keys 69
  wait_for "the information" shows "Cursor column 40, row 50" || return
  keys $ESC
  wait_for "the information gone" eval '! shows "Cursor column"' || return
  keys 6a 37 30 2c 33 $ENTER
  wait_for "why 70,3 is refused" shows "Column 70 is past 63" || return
  keys $ESC
  wait_for "the status row back" shows "Edit mode Off    <S> to save" || return
  cursor_at 40,19 || fail "Esc moved the cursor"
  keys 6a 31 32 $ENTER
  wait_for "why 12 is refused" shows "Type a column and a row, as 12,30" || return
  keys $BACKSPACE $BACKSPACE 30 2c 30 $ENTER
  wait_for "the cursor at 0,0" cursor_at 0,0 || return
  leave
}

# The picker takes two hex digits for a code no code file defines; it is placed and found, and
# --check reports it.
case_picker_undefined_code() {
  start || return
  keys 45 45 $TAB 37 30 $ENTER
  wait_for "0x70 chosen" eval 'line 24 | grep -q "Edit mode - Map: 0x70  *Undefined"' || return
  keys "${RIGHT[@]}" 20 "${END[@]}"
  wait_for "the cursor at the row's end" cursor_at 63,10 || return
  says "Found 1 of 1" 2f || return
  cursor_at 3,10 || fail "the find did not reach the placed code"
  keys 53
  saved
  leave
  differs_by "level 1 map 3,31 0x6e Tiles -> 0x70 Undefined"
  "$vellori" --check "$set" | grep -q 'level 1: map codes used without a definition in MAPCODE.cdt: 0x70 (1 cell)' ||
    fail "--check does not report 0x70"
}

# Drags held past the view's bottom edge scroll the view and draw on; out beside the view and
# back, only the cells crossed are drawn.
case_drag_past_the_edges() {
  start || return
  keys "${WATER[@]}"
  wait_for "Water chosen" shows "Edit mode - Map: 0x6b Water" || return
  keys $(mouse "0;6;21M") $(mouse "32;6;25M") $(mouse "32;6;25M") $(mouse "32;6;25M") $(mouse "0;6;25m")
  wait_for "the view three rows down" glyph_is 5 23 "≈" || return  # 5,47 on the last row
  line 0 | grep -q "^█" || fail "the view did not scroll"
  says "Undo: draw, 7 cells" 75 || return  # 5,41 to 5,47
  says "Redo: draw, 7 cells" 55 || return
  keys $(mouse "0;61;6M") $(mouse "32;71;6M") $(mouse "32;71;9M") $(mouse "32;61;9M") $(mouse "0;61;9m")
  wait_for "the way back in" glyph_is 60 8 "≈" || return
  keys 53
  saved
  leave
  local diff
  diff=$("$vellori" --diff "$work/demo" "$set")
  [ "$(grep -c 'map 5,4[1-7] .* -> 0x6b Water' <<<"$diff")" = 7 ] || fail "the drag past the edge: $diff"
  [ "$(grep -c 'map 6[0-3],\(29\|32\) .* -> 0x6b Water' <<<"$diff")" = 8 ] || fail "the drag out and back: $diff"
  [ "$(grep -c ' -> ' <<<"$diff")" = 15 ] || fail "cells the pointer never crossed: $diff"
}

# Keys without a command stay without one, in each state (plain, drawing, a block marked): the
# page after the state's keys and a move is the same with those keys typed before the move.
page_after() {  # keys...
  start || return
  keys "${WATER[@]}" "$@" "${RIGHT[@]}"
  wait_for "the move" cursor_at 3,10 || return
  sleep 0.3
  page >"$work/page"
}
case_inert_keys() {
  local state inert=(43 30 35 71 1b 4f 6b 1b 4f 75 1b 5b 45 51 2b)
  for state in 20 64 62; do
    page_after "$state" || return
    mv "$work/page" "$work/expected"
    page_after "$state" "${inert[@]}" || return
    cmp -s "$work/page" "$work/expected" || fail "keys without a command changed the page after '$state'"
  done
}

# The colour of the upper of the two level cells an overview cell at column $1 of row $2 shows:
# the foreground of an upper half block, else the background.
upper_colour() {
  local colours
  colours=$(cell_colours "$1" "$2")
  if glyph_is "$1" "$2" "▀"; then echo "${colours% *}"; else echo "${colours#* }"; fi
}

# The level text of a level as --export writes it, without its first line (which names it).
level_text() {  # set level
  "$vellori" --export "$1" --to "$work/texts-$case_name" >/dev/null || fail "--export $1"
  tail -n +2 "$work/texts-$case_name/level$(printf %02d "$2").txt"
  rm -rf "$work/texts-$case_name"
}

# l: level 1 copied over level 3, the copy undone and redone there; then level 1 swapped with
# level 2, undone from level 1 and redone from level 2. The list closes with the page as it was.
case_levels_copy_and_swap() {
  start || return
  local before
  before=$(page)
  keys 6c
  wait_for "the level list" shows "10  Tower Top" || return
  line 5 | grep -q " 1  Gatehouse         editing" || fail "the list's first line: '$(line 5)'"
  cursor_at 14,5 || fail "the cursor is not on the chosen level"
  keys $ESC
  wait_for "the list gone" eval '! shows "Tower Top"' || return
  [ "$(page)" = "$before" ] || { fail "the page is not as before"; diff <(echo "$before") <(page) | cat -v; }
  keys 6c 33 63  # l, 3, c
  wait_for "level 3" shows "Level : 3" || return
  wait_for "the copy said" message_is "Level 1 copied here" || return
  line 1 | grep -q " Gatehouse" || fail "level 3's title is not level 1's"
  cursor_at 2,10 || fail "the cursor did not stay where it was"
  keys 75
  wait_for "the copy undone" eval 'message | grep -qx "Undo: copy, [0-9]* cells"' || return
  line 1 | grep -q " The Long Galler" || fail "undo left the title"  # cut to the panel
  keys 55
  wait_for "the copy redone" eval 'message | grep -qx "Redo: copy, [0-9]* cells"' || return
  keys "${F1[@]}" 6c "${DOWN[@]}" 73  # l, Down (level 2), s
  wait_for "level 2" shows "Level : 2" || return
  wait_for "the swap said" message_is "Swapped with level 1" || return
  line 1 | grep -q " Gatehouse" || fail "level 2's title is not level 1's"
  keys "${F1[@]}"
  wait_for "level 1" shows "Level : 1" || return
  line 1 | grep -q " Cellar Stores" || fail "level 1's title is not level 2's"
  keys 75
  wait_for "the swap undone on level 1" eval 'message | grep -qx "Undo: swap, [0-9]* cells"' || return
  line 1 | grep -q " Gatehouse" || fail "undo left level 1 swapped"
  keys "${F2[@]}" 55
  wait_for "the swap redone on level 2" eval 'message | grep -qx "Redo: swap, [0-9]* cells"' || return
  line 1 | grep -q " Gatehouse" || fail "redo left level 2 as it was"
  keys 53
  saved
  leave
  [ "$(level_text "$set" 3)" = "$(level_text "$work/demo" 1)" ] || fail "level 3 is not a copy of level 1"
  [ "$(level_text "$set" 2)" = "$(level_text "$work/demo" 1)" ] || fail "level 2 is not level 1"
  [ "$(level_text "$set" 1)" = "$(level_text "$work/demo" 2)" ] || fail "level 1 is not level 2"
  [ "$(level_text "$set" 4)" = "$(level_text "$work/demo" 4)" ] || fail "level 4 changed"
  "$vellori" --diff "$work/demo" "$set" | grep -q '^level 4 ' && fail "--diff lists level 4"
  "$vellori" --diff "$work/demo" "$set" | grep -q '^level 3 map 1,0 0x03 Wood_panel -> 0x01 Stone_wall$' ||
    fail "--diff does not list level 3's copied wall"
}

# A swap and a copy are in the recovery journal at once: killed after them, --recover brings
# back both levels of the swap and the level written over.
case_levels_recovered() {
  start || return
  keys 6c 32 73  # l, 2, s
  wait_for "the swap" message_is "Swapped with level 1" || return
  keys 6c 33 63  # l, 3, c: level 2 (level 1 as loaded) over level 3
  wait_for "the copy" message_is "Level 2 copied here" || return
  wait_for "2 steps in the journal" \
    eval '"$vellori" --check "$set" | grep -q "^journal: unsaved changes of .*: 2 steps,"' || return
  kill -s KILL "$(cat "$set/.vellori.lock")"
  within ended || { fail "the editor did not end"; return; }
  "$vellori" --recover "$set" >/dev/null || fail "--recover"
  [ "$(level_text "$set" 1)" = "$(level_text "$work/demo" 2)" ] || fail "level 1 is not level 2"
  [ "$(level_text "$set" 2)" = "$(level_text "$work/demo" 1)" ] || fail "level 2 is not level 1"
  [ "$(level_text "$set" 3)" = "$(level_text "$work/demo" 1)" ] || fail "level 3 is not level 1"
}

# h: the start marker at 2,31 gives way to the Tiles under it while the objects are hidden; the
# panel still names both codes, and nothing is changed.
case_hide_objects() {
  start || return
  glyph_is 2 10 "→" || fail "the start marker"
  says "Objects hidden" 68 || return
  glyph_is 2 10 "·" || fail "the marker still shows"
  shows "Obj_Code:0x14" || fail "the panel lost the object's code"
  keys "${RIGHT[@]}"
  wait_for "the cursor moved" cursor_at 3,10 || return
  message_is "Objects hidden" || fail "the message went: '$(message)'"
  says "Objects shown" 68 || return
  glyph_is 2 10 "→" || fail "the marker did not come back"
  leave
  differs_by ""
}

# v on level 1: the corridor's Tiles (rows 30 and 31 on screen row 12 of the overview) and the
# stone wall above the lower rooms (row 34, screen row 14; column 5, away from the doors), both
# drawn in light grey, read apart.
case_overview_colours() {
  start || return
  keys 76
  wait_for "the overview" shows "Overview" || return
  local corridor wall
  corridor=$(upper_colour 10 12)
  wall=$(upper_colour 5 14)
  [ "$corridor" != "$wall" ] || fail "the corridor and the wall in one colour, $wall"
  keys $ESC
  wait_for "the overview gone" eval '! shows "Overview"' || return
  leave
}

# i with code files that define nothing: every code of level 1 is undefined, named in rows that
# wrap, and the page scrolls.
case_info_every_undefined_code() {
  fresh_set
  printf '; nothing defined\n' >"$set/MAPCODE.cdt"
  printf '; nothing defined\n' >"$set/OBJCODE.cdt"
  run_editor || return
  keys 69
  wait_for "the information" shows "Codes no code file defines: map: 0x01" || return
  line 3 | grep -q '^                            0x' || fail "no second row of codes: '$(line 3)'"
  shows "0x32" || fail "the last undefined object code is not named"
  shows "scroll; any other key closes" || fail "no word on scrolling"
  keys "${DOWN[@]}"
  wait_for "the page scrolled" eval 'line 0 | grep -q "^Start: one marker, at 2,31"' || return
  keys 78
  wait_for "the information gone" eval '! shows "Codes no code file"' || return
  leave
}

# t: Left, Home, End, Delete and Backspace edit the title at the cursor, which the terminal shows.
case_title_cursor() {
  start || return
  keys 74
  wait_for "the title prompt" shows "Title: Gatehouse" || return
  cursor_at 17,24 || fail "the cursor is not after the title"
  keys "${LEFT[@]}" "${LEFT[@]}" "${LEFT[@]}" "${LEFT[@]}" 58  # X before "ouse"
  wait_for "X typed in" shows "Title: GatehXouse" || return
  cursor_at 14,24 || fail "the cursor is not after the X"
  keys 1b 5b 48 1b 5b 33 7e  # Home, Delete
  wait_for "the first letter deleted" shows "Title: atehXouse" || return
  cursor_at 8,24 || fail "the cursor is not at the start"
  keys "${END[@]}" $BACKSPACE $ENTER
  wait_for "the title kept" eval 'line 1 | grep -q " atehXous$"' || return
  keys 53
  saved
  leave
  "$vellori" --check "$set" | grep -q 'title "atehXous"' || fail "the title was not saved"
}

all_cases=(undo_and_redo undo_to_the_loaded_state history_per_level draw block_fill_and_outline
           flood_fill_and_replace copy_and_paste find overlays picker_and_title mouse oldest_undo_dropped
           inert_keys levels_copy_and_swap levels_recovered hide_objects overview_colours info_every_undefined_code
           title_cursor brush block_replace_and_find transform_and_paste go_to picker_undefined_code
           drag_past_the_edges)
run_cases
