#!/usr/bin/env bash
# End-to-end: the editing commands in a real terminal. Each case starts the editor on a fresh
# copy of the demo set in an 80x25 tmux window, types the bytes a terminal sends for the keys
# (u, Ctrl-Z, U, Ctrl-Y, Ctrl-R, d, b, f, o, y, x, ] [ | -, p, P, R, / \ *, j, Tab, ?, t, l, h,
# v, i and the mouse), reads the screen and, after a save, compares the files with the demo set.
#   editing.sh VELLORI MAKE_DEMO_SET CODE_FILES_DIR [CASE...]   (no CASE: every case)
# Exit status 0 when every case passed, 1 when one failed, 77 (skipped) without tmux.
set -u
# The harness: the editor in tmux windows, keys, waiting, the screen and file checks, run_cases.
source "$(dirname "$0")/harness.sh"

# Starts the editor in window ed with the arguments given, on a fresh copy of the demo set
# ($set), and waits for its screen.
start_editor() {
  new_set
  run_editor "$@"
}
# Starts the editor in window ed on $set as it is, on a server of its own, and waits for its screen.
run_editor() {
  fresh_server
  start ed "$@"
  wait_for ed "the editor's screen" shows ed "Level : 1"
}

# Types keys and waits until the message place says $1.
says() {  # message keys...
  local text=$1
  shift
  keys ed "$@"
  wait_for ed "the message '$text' after keys $*" message_is ed "$text"
}

# Leaves the editor with Esc (answering n at the question when $1 is "ask") and waits for the end.
leave() {
  keys ed "$ESC"
  if [ "${1:-}" = ask ]; then
    wait_for ed "the leave question" shows ed "Map altered, but not saved - Save (Y/N)" || return
    keys ed 6e
  fi
  wait_end ed 0
}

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
  start_editor || return
  keys ed "${WATER[@]}" "${RIGHT[@]}" 20  # Space: Water at 3,31
  wait_for ed "the placed water" glyph_is ed 3 10 "≈" || return
  says "Undo: place, 1 cell" 75 || return
  glyph_is ed 3 10 "·" || fail "u left the cell"
  says "Nothing to undo" $CTRL_Z || return
  says "Redo: place, 1 cell" 55 || return
  glyph_is ed 3 10 "≈" || fail "U did not bring the cell back"
  says "Nothing to redo" $CTRL_Y || return
  says "Undo: place, 1 cell" $CTRL_Z || return
  says "Redo: place, 1 cell" $CTRL_R || return
  # Saved, then a second place undone: back at the saved state, Esc leaves without the question.
  keys ed 53
  saved
  keys ed "${RIGHT[@]}" 20
  wait_for ed "the second water" glyph_is ed 4 10 "≈" || return
  says "Undo: place, 1 cell" 75 || return
  leave
  differs_by "level 1 map 3,31 0x6e Tiles -> 0x6b Water"
}

case_undo_to_the_loaded_state() {
  start_editor || return
  keys ed "${WATER[@]}" 20 "${RIGHT[@]}" 20
  says "Undo: place, 1 cell" 75 || return
  cursor_is ed 3,10 || fail "the cursor is not on the cell undone"
  keys ed 75
  wait_for ed "the cursor on the first cell undone" cursor_is ed 2,10 || return
  message_is ed "Undo: place, 1 cell" || fail "the second undo said '$(message_of ed)'"
  leave  # nothing differs from the files: no question
  differs_by ""
  # Redone past the saved state, the question comes back.
  start_editor || return
  keys ed "${WATER[@]}" 20
  says "Undo: place, 1 cell" 75 || return
  says "Redo: place, 1 cell" 55 || return
  leave ask
  differs_by ""
}

# Each level keeps its own history across F-key switches; a clear comes back whole.
case_history_per_level() {
  start_editor || return
  keys ed "${WATER[@]}" 20 "${F2[@]}"
  wait_for ed "level 2" shows ed "Level : 2" || return
  says "Nothing to undo" 75 || return
  keys ed 63  # c: level 2 cleared
  wait_for ed "level 2 cleared" shows ed "Level : 2" || return
  keys ed 75  # the cells that held the clear's codes already did not change
  wait_for ed "the clear undone" eval 'message_of ed | grep -qx "Undo: clear, [0-9]* cells"' || return
  keys ed "${F1[@]}"
  wait_for ed "level 1 again" shows ed "Level : 1" || return
  says "Undo: place, 1 cell" 75 || return
  keys ed 53
  saved
  leave
  differs_by ""
}

case_draw() {
  start_editor || return
  says "Draw" "${WATER[@]}" 64 || return
  keys ed "${RIGHT[@]}" "${RIGHT[@]}"
  wait_for ed "the drawn trail" glyph_is ed 4 10 "≈" || return
  glyph_is ed 3 10 "≈" || fail "the cell passed through is not drawn"
  says "Draw off" 64 || return
  keys ed "${RIGHT[@]}"
  wait_for ed "the cursor moved on" cursor_is ed 5,10 || return
  glyph_is ed 5 10 "·" || fail "drawing went on after d off"
  says "Undo: draw, 3 cells" 75 || return
  says "Redo: draw, 3 cells" 55 || return
  keys ed 53
  saved
  leave
  differs_by "level 1 map 2,31 0x6e Tiles -> 0x6b Water
level 1 map 3,31 0x6e Tiles -> 0x6b Water
level 1 map 4,31 0x6e Tiles -> 0x6b Water"
}

case_block_fill_and_outline() {
  start_editor || return
  keys ed "${WATER[@]}" "${RIGHT[@]}" "${RIGHT[@]}" 62  # b at 4,31
  says "Block 3x2" "${RIGHT[@]}" "${RIGHT[@]}" "${DOWN[@]}" || return
  says "Fill: 6 cells" 66 || return
  glyph_is ed 6 11 "≈" || fail "the block's corner is not filled"
  # A block marked up and left from 20,33 to 16,30, in stone wall: only its edge takes it.
  keys ed $TAB 30 31 $ENTER  # the picker: 01, Stone_wall
  wait_for ed "Stone_wall chosen" shows ed "Edit mode - Map: 0x01 Stone_wall" || return
  keys ed "${DOWN[@]}"  # 6,33
  for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14; do keys ed "${RIGHT[@]}"; done
  wait_for ed "the cursor at 20,33" cursor_is ed 20,12 || return
  keys ed 62
  for _ in 1 2 3 4; do keys ed "${LEFT[@]}"; done
  says "Block 5x4" "${UP[@]}" "${UP[@]}" "${UP[@]}" || return
  says "Outline: 14 cells" 6f || return
  glyph_is ed 16 9 "█" || fail "the outline's corner"
  glyph_is ed 18 10 "·" || fail "the outline filled the inside"
  keys ed 53
  saved
  leave
  local out
  out=$("$vellori" --diff "$work/demo" "$set" | grep -c ' -> ')
  [ "$out" = 20 ] || fail "$out cells changed, expected 6 filled and 14 outlined"
}

# A stone wall drawn across the corridor at column 30 (rows 30 to 33) makes a hole in the
# Tiles: the flood fill stays on its side, R reaches both.
case_flood_fill_and_replace() {
  start_editor || return
  keys ed 45 45 $TAB 30 31 $ENTER
  wait_for ed "Stone_wall chosen" shows ed "Edit mode - Map: 0x01 Stone_wall" || return
  local i
  for ((i = 0; i < 28; i++)); do keys ed "${RIGHT[@]}"; done
  wait_for ed "the cursor at 30,31" cursor_is ed 30,10 || return
  keys ed 64 "${UP[@]}" "${DOWN[@]}" "${DOWN[@]}" "${DOWN[@]}"
  wait_for ed "the wall's foot" glyph_is ed 30 12 "█" || return
  says "Draw off" 64 || return
  keys ed "${LEFT[@]}" $TAB 36 62 $ENTER  # 29,33; Water
  wait_for ed "Water chosen" shows ed "Edit mode - Map: 0x6b Water" || return
  says "Fill: 116 cells" 66 || return  # columns 1 to 29 of rows 30 to 33
  glyph_is ed 1 9 "≈" || fail "the corridor's far corner is not filled"
  glyph_is ed 31 10 "·" || fail "the fill went through the wall"
  glyph_is ed 10 13 "║" || fail "the fill went through the door"
  says "Undo: fill, 116 cells" 75 || return
  says "Replace: 244 cells" 52 || return  # every Tiles cell: 248 less the wall's 4
  glyph_is ed 31 10 "≈" || fail "R left the far side"
  keys ed 53
  saved
  leave
  [ "$("$vellori" --diff "$work/demo" "$set" | grep -c '0x6e Tiles -> 0x6b Water')" = 244 ] ||
    fail "the saved set does not hold the replace"
}

case_copy_and_paste() {
  start_editor || return
  keys ed "${WATER[@]}" "${RIGHT[@]}" 20 "${LEFT[@]}" 62 "${RIGHT[@]}"  # block 2..3,31: start and water
  says "Copied 2x1" 79 || return
  keys ed "${DOWN[@]}" "${DOWN[@]}"
  says "Paste: 1 cell" 70 || return  # map plane: Tiles at 3,33, Water at 4,33 (3,33 held Tiles)
  glyph_is ed 4 12 "≈" || fail "the pasted water"
  keys ed "${END[@]}"
  wait_for ed "the cursor at the row's end" cursor_is ed 63,12 || return
  says "Paste: 1 cell" 70 || return  # cut at the right edge: only the first column fits
  keys ed "${UP[@]}" "${UP[@]}" "${UP[@]}" "${UP[@]}"  # 63,29: a wall
  keys ed "${LEFT[@]}" "${LEFT[@]}" "${LEFT[@]}" "${DOWN[@]}" "${DOWN[@]}"  # 60,31
  keys ed 50  # P: both planes, Water and the start marker, which makes two
  wait_for ed "the paste and its second start" \
    eval 'row_of ed 24 | grep -qF " Paste: 2 cells; 2 start markers: the last in row order counts"' || return
  glyph_is ed 60 10 "→" || fail "P left the object plane"
  keys ed 53
  saved
  leave
  differs_by "level 1 map 3,31 0x6e Tiles -> 0x6b Water
level 1 map 61,31 0x6e Tiles -> 0x6b Water
level 1 map 4,33 0x6e Tiles -> 0x6b Water
level 1 map 63,33 0x01 Stone_wall -> 0x6e Tiles
level 1 obj 60,31 0x00 Nothing -> 0x14 Start_east"
}

case_find() {
  start_editor || return
  keys ed "${WATER[@]}" "${RIGHT[@]}" "${RIGHT[@]}" 20 "${END[@]}"
  wait_for ed "the cursor at the row's end" cursor_is ed 63,10 || return
  keys ed 2f  # wraps through the level to 4,31
  wait_for ed "the cursor on the water" cursor_is ed 4,10 || return
  message_is ed "Found 1 of 1" || fail "find said '$(message_of ed)'"
  says "Not found" 3c 2f || return
  cursor_is ed 4,10 || fail "Not found moved the cursor"
  leave ask
}

# Tab, ?, t and Esc: each overlay or prompt gives the page back exactly, and Esc never leaves
# from one of them.
case_overlays() {
  start_editor || return
  keys ed "${WATER[@]}"
  wait_for ed "Map mode" shows ed "Edit mode - Map: 0x6b Water" || return
  local before
  before=$(page_of ed)
  keys ed $TAB
  wait_for ed "the code picker" shows ed "Map codes" || return
  keys ed $ESC
  wait_for ed "the picker gone" eval '! shows ed "Map codes"' || return
  keys ed 3f
  wait_for ed "the help" shows ed "u Ctrl-Z" || return
  keys ed $ESC
  wait_for ed "the help gone" eval '! shows ed "u Ctrl-Z"' || return
  keys ed 74
  wait_for ed "the title prompt" shows ed "Title: Gatehouse" || return
  keys ed 41 $ESC
  wait_for ed "the prompt gone" eval '! shows ed "Title:"' || return
  keys ed 62
  wait_for ed "the block" message_is ed "Block 1x1" || return
  keys ed $ESC
  wait_for ed "the block gone" message_is ed "" || return
  [ "$(page_of ed)" = "$before" ] || { fail "the page is not as before"; diff <(echo "$before") <(page_of ed) | cat -v; }
  ended ed && fail "Esc left the editor"
  # The help's key is taken by the help alone.
  keys ed 3f
  wait_for ed "the help" shows ed "u Ctrl-Z" || return
  keys ed "${RIGHT[@]}"
  wait_for ed "the help gone" eval '! shows ed "u Ctrl-Z"' || return
  cursor_is ed 2,10 || fail "the key that closed the help moved the cursor"
  # Esc ends drawing too, and the next Esc asks, as a change was drawn.
  says "Draw" 64 || return
  keys ed $ESC
  wait_for ed "drawing ended" message_is ed "" || return
  ended ed && fail "Esc left the editor while drawing"
  leave ask
}

case_picker_and_title() {
  start_editor || return
  keys ed 45 45 $TAB
  wait_for ed "the code picker" shows ed "Map codes" || return
  keys ed 31 30 $ENTER  # 10: Door_east_west
  wait_for ed "the chosen code" shows ed "Edit mode - Map: 0x10 Door_east_west" || return
  keys ed 74 $BACKSPACE $BACKSPACE $BACKSPACE $BACKSPACE 59 61 72 64
  wait_for ed "the typed title" shows ed "Title: GatehYard" || return
  keys ed $ENTER
  wait_for ed "the new title in the panel" eval 'row_of ed 1 | grep -q "GatehYard"' || return
  says "Undo: title" 75 || return
  row_of ed 1 | grep -q " Gatehouse" || fail "undo left the title"
  says "Redo: title" 55 || return
  keys ed 53
  saved
  leave
  "$vellori" --check "$set" | grep -q 'title "GatehYard"' || fail "the title was not saved"
}

case_mouse() {
  start_editor || return
  mouse_flag_is ed 1 || fail "mouse reports are off"
  keys ed $(mouse "0;13;5M") $(mouse "0;13;5m")  # a click: the cursor to 12,25
  wait_for ed "the cursor at the click" cursor_is ed 12,4 || return
  keys ed "${WATER[@]}"
  keys ed $(mouse "0;4;3M") $(mouse "32;5;3M") $(mouse "32;8;4M") $(mouse "0;8;4m")
  wait_for ed "the drag's end" glyph_is ed 7 3 "≈" || return
  glyph_is ed 3 2 "≈" || fail "the press cell of the drag"
  glyph_is ed 5 2 "≈" || fail "a cell the drag passed"
  says "Undo: draw, 5 cells" 75 || return
  keys ed $(mouse "2;1;1M") $(mouse "2;1;1m")  # a right click gets the stone wall's code
  wait_for ed "the code got" shows ed "Edit mode - Map: 0x01 Stone_wall" || return
  keys ed $(mouse "65;30;10M")  # the wheel: three rows down
  wait_for ed "the cursor three rows down" cursor_is ed 3,5 || return
  leave
  mouse_flag_is ed 0 || fail "mouse reports left on"
  # --no-mouse leaves the mouse to the terminal.
  start_editor --no-mouse || return
  mouse_flag_is ed 0 || fail "mouse reports on with --no-mouse"
  leave
}

# 256 steps are kept: the 257th place pushes the first out and says so, once; the loaded state
# is then out of reach, so leaving asks.
case_oldest_undo_dropped() {
  start_editor || return
  local i places=() undos=()
  for ((i = 0; i < 256; i++)); do places+=(2e 20); undos+=(75); done  # '.' and Space: a new code each time
  keys ed 45 45 "${places[@]}"
  # The cell's code goes round from Tiles (6e) to 6d, 6e, ... and is Floor (6c) only at the end.
  wait_for ed "256 places" shows ed "Map_Code:0x6c" || return
  message_is ed "" || fail "a message before the history was full: '$(message_of ed)'"
  says "Oldest undo dropped" 2e 20 || return
  keys ed 43
  wait_for ed "the notice gone" message_is ed "" || return
  says "Nothing to undo" "${undos[@]}" 75 || return
  glyph_is ed 2 10 "→" || fail "the start marker"
  leave ask
}

# The brush stays on across a change of its code: walls, then doors, each stretch one undo step;
# a click while drawing places too.
case_brush() {
  start_editor || return
  keys ed 45 45 $TAB 30 31 $ENTER "${RIGHT[@]}"  # Stone_wall; 3,31, off the start marker
  wait_for ed "Stone_wall chosen" shows ed "Edit mode - Map: 0x01 Stone_wall" || return
  says "Draw" 64 "${RIGHT[@]}" "${RIGHT[@]}" "${RIGHT[@]}" || return  # walls at 3..6,31
  keys ed 3e  # '>': Door_north_south, drawing still on
  wait_for ed "the door code" shows ed "Edit mode - Map: 0x11 Door_north_south" || return
  message_is ed "Draw" || fail "the code change ended drawing: '$(message_of ed)'"
  keys ed "${RIGHT[@]}" "${RIGHT[@]}"  # doors at 7,31 and 8,31
  wait_for ed "the doors" glyph_is ed 8 10 "║" || return
  glyph_is ed 6 10 "█" || fail "the wall the code changed on"
  glyph_is ed 7 10 "║" || fail "the first door"
  keys ed $(mouse "0;9;13M") $(mouse "0;9;13m")  # a click while drawing: a door at 8,33
  wait_for ed "the clicked door" glyph_is ed 8 12 "║" || return
  says "Draw off" 64 || return
  says "Undo: draw, 1 cell" 75 || return
  says "Undo: draw, 2 cells" 75 || return
  glyph_is ed 7 10 "·" || fail "the doors' undo"
  glyph_is ed 6 10 "█" || fail "the doors' undo took a wall"
  says "Undo: draw, 4 cells" 75 || return
  says "Redo: draw, 4 cells" 55 || return
  says "Redo: draw, 2 cells" 55 || return
  keys ed 53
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
  start_editor || return
  keys ed "${WATER[@]}" "${UP[@]}" "${RIGHT[@]}" 62 "${RIGHT[@]}" "${RIGHT[@]}" "${RIGHT[@]}"  # b at 3,30
  says "Block 4x2" "${DOWN[@]}" || return
  says "Replace: 8 cells" 52 || return  # the block's Tiles, not the level's 248
  glyph_is ed 3 9 "≈" || fail "the block's corner"
  glyph_is ed 7 9 "·" || fail "R went past the block"
  keys ed 62 "${LEFT[@]}" "${LEFT[@]}" "${LEFT[@]}"
  says "Block 5x1" "${LEFT[@]}" || return  # 2,31 to 6,31
  says "Found 1 of 4" 2f || return
  cursor_is ed 3,10 || fail "the first water of the block"
  says "Found 2 of 4" 2f || return
  says "Found 1 of 4" 5c || return
  says "Block 5x1" "${RIGHT[@]}" || return  # the find held the block
  keys ed $ESC
  wait_for ed "the block ended" message_is ed "" || return
  says "Found 7 of 8" 2a || return  # '*' from 4,31: the level's Water
  cursor_is ed 5,10 || fail "'*' went elsewhere"
  says "Found 6 of 8" 5c || return
  keys ed $TAB 31 33 $ENTER "${END[@]}"  # Elevator_door, at 63,31 alone
  wait_for ed "the cursor at the row's end" cursor_is ed 63,10 || return
  says "Only one, at the cursor" 2f || return
  keys ed 53
  saved
  leave
  [ "$("$vellori" --diff "$work/demo" "$set" | grep -c '0x6e Tiles -> 0x6b Water')" = 8 ] ||
    fail "the saved set does not hold the block's replace"
}

# Copy, turn, flip, cut and paste both planes: the copy's empty objects leave the level's, and
# a second start marker is said.
case_transform_and_paste() {
  start_editor || return
  keys ed 45 45 "${LEFT[@]}" 62 "${RIGHT[@]}" "${RIGHT[@]}" "${UP[@]}"  # 1,31 to 3,30: the start in it
  says "Copied 3x2" 79 || return
  says "Turned right 2x3" 5d || return
  says "Flipped left-right 2x3" 7c || return
  says "Flipped left-right 2x3" 7c || return  # and back
  keys ed 6a 31 30 2c 33 36 $ENTER  # j 10,36: a room of Floor
  wait_for ed "the cursor at 10,36" cursor_is ed 10,15 || return
  keys ed 50
  wait_for ed "the second start" eval 'row_of ed 24 | grep -qF "Paste: 7 cells; 2 start markers: the last in row order counts"' ||
    return
  glyph_is ed 10 16 "→" || fail "the turned start marker"
  keys ed 6a 31 37 2c 33 36 $ENTER 50  # j 17,36, P: the copy's empty cell over the object at 18,37
  wait_for ed "the third start" eval 'row_of ed 24 | grep -qF "3 start markers"' || return
  keys ed "${RIGHT[@]}"
  wait_for ed "the status row back" shows ed "Edit mode - Map: 0x6c Floor" || return
  keys ed 62 "${RIGHT[@]}"
  says "Cut 2x1" 78 || return  # 18,36 and 19,36: Floor and Tiles, cut to Floor
  says "Undo: cut, 1 cell" 75 || return
  says "Redo: cut, 1 cell" 55 || return
  keys ed 53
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
  start_editor || return
  keys ed 6a
  wait_for ed "the prompt" shows ed "Go to column,row:" || return
  keys ed 34 30 2c 35 30 $ENTER  # 40,50: the view follows to rows 31 to 54
  wait_for ed "the cursor at 40,50" cursor_is ed 40,19 || return
  shows ed "Edit mode Off" || fail "the status row did not come back"
  keys ed 69
  wait_for ed "the information" shows ed "Cursor column 40, row 50" || return
  keys ed $ESC
  wait_for ed "the information gone" eval '! shows ed "Cursor column"' || return
  keys ed 6a 37 30 2c 33 $ENTER
  wait_for ed "why 70,3 is refused" shows ed "Column 70 is past 63" || return
  keys ed $ESC
  wait_for ed "the status row back" shows ed "Edit mode Off    <S> to save" || return
  cursor_is ed 40,19 || fail "Esc moved the cursor"
  keys ed 6a 31 32 $ENTER
  wait_for ed "why 12 is refused" shows ed "Type a column and a row, as 12,30" || return
  keys ed $BACKSPACE $BACKSPACE 30 2c 30 $ENTER
  wait_for ed "the cursor at 0,0" cursor_is ed 0,0 || return
  leave
}

# The picker takes two hex digits for a code no code file defines; it is placed and found, and
# --check reports it.
case_picker_undefined_code() {
  start_editor || return
  keys ed 45 45 $TAB 37 30 $ENTER
  wait_for ed "0x70 chosen" eval 'row_of ed 24 | grep -q "Edit mode - Map: 0x70  *Undefined"' || return
  keys ed "${RIGHT[@]}" 20 "${END[@]}"
  wait_for ed "the cursor at the row's end" cursor_is ed 63,10 || return
  says "Found 1 of 1" 2f || return
  cursor_is ed 3,10 || fail "the find did not reach the placed code"
  keys ed 53
  saved
  leave
  differs_by "level 1 map 3,31 0x6e Tiles -> 0x70 Undefined"
  "$vellori" --check "$set" | grep -q 'level 1: map codes used without a definition in MAPCODE.cdt: 0x70 (1 cell)' ||
    fail "--check does not report 0x70"
}

# Drags held past the view's bottom edge scroll the view and draw on; out beside the view and
# back, only the cells crossed are drawn.
case_drag_past_the_edges() {
  start_editor || return
  keys ed "${WATER[@]}"
  wait_for ed "Water chosen" shows ed "Edit mode - Map: 0x6b Water" || return
  keys ed $(mouse "0;6;21M") $(mouse "32;6;25M") $(mouse "32;6;25M") $(mouse "32;6;25M") $(mouse "0;6;25m")
  wait_for ed "the view three rows down" glyph_is ed 5 23 "≈" || return  # 5,47 on the last row
  row_of ed 0 | grep -q "^█" || fail "the view did not scroll"
  says "Undo: draw, 7 cells" 75 || return  # 5,41 to 5,47
  says "Redo: draw, 7 cells" 55 || return
  keys ed $(mouse "0;61;6M") $(mouse "32;71;6M") $(mouse "32;71;9M") $(mouse "32;61;9M") $(mouse "0;61;9m")
  wait_for ed "the way back in" glyph_is ed 60 8 "≈" || return
  keys ed 53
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
  start_editor || return
  keys ed "${WATER[@]}" "$@" "${RIGHT[@]}"
  wait_for ed "the move" cursor_is ed 3,10 || return
  sleep 0.3
  page_of ed >"$work/page"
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
  colours=$(cell_colours ed "$1" "$2")
  if glyph_is ed "$1" "$2" "▀"; then echo "${colours% *}"; else echo "${colours#* }"; fi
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
  start_editor || return
  local before
  before=$(page_of ed)
  keys ed 6c
  wait_for ed "the level list" shows ed "10  Tower Top" || return
  row_of ed 5 | grep -q " 1  Gatehouse         editing" || fail "the list's first line: '$(row_of ed 5)'"
  cursor_is ed 14,5 || fail "the cursor is not on the chosen level"
  keys ed $ESC
  wait_for ed "the list gone" eval '! shows ed "Tower Top"' || return
  [ "$(page_of ed)" = "$before" ] || { fail "the page is not as before"; diff <(echo "$before") <(page_of ed) | cat -v; }
  keys ed 6c 33 63  # l, 3, c
  wait_for ed "level 3" shows ed "Level : 3" || return
  wait_for ed "the copy said" message_is ed "Level 1 copied here" || return
  row_of ed 1 | grep -q " Gatehouse" || fail "level 3's title is not level 1's"
  cursor_is ed 2,10 || fail "the cursor did not stay where it was"
  keys ed 75
  wait_for ed "the copy undone" eval 'message_of ed | grep -qx "Undo: copy, [0-9]* cells"' || return
  row_of ed 1 | grep -q " The Long Galler" || fail "undo left the title"  # cut to the panel
  keys ed 55
  wait_for ed "the copy redone" eval 'message_of ed | grep -qx "Redo: copy, [0-9]* cells"' || return
  keys ed "${F1[@]}" 6c "${DOWN[@]}" 73  # l, Down (level 2), s
  wait_for ed "level 2" shows ed "Level : 2" || return
  wait_for ed "the swap said" message_is ed "Swapped with level 1" || return
  row_of ed 1 | grep -q " Gatehouse" || fail "level 2's title is not level 1's"
  keys ed "${F1[@]}"
  wait_for ed "level 1" shows ed "Level : 1" || return
  row_of ed 1 | grep -q " Cellar Stores" || fail "level 1's title is not level 2's"
  keys ed 75
  wait_for ed "the swap undone on level 1" eval 'message_of ed | grep -qx "Undo: swap, [0-9]* cells"' || return
  row_of ed 1 | grep -q " Gatehouse" || fail "undo left level 1 swapped"
  keys ed "${F2[@]}" 55
  wait_for ed "the swap redone on level 2" eval 'message_of ed | grep -qx "Redo: swap, [0-9]* cells"' || return
  row_of ed 1 | grep -q " Gatehouse" || fail "redo left level 2 as it was"
  keys ed 53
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
  start_editor || return
  keys ed 6c 32 73  # l, 2, s
  wait_for ed "the swap" message_is ed "Swapped with level 1" || return
  keys ed 6c 33 63  # l, 3, c: level 2 (level 1 as loaded) over level 3
  wait_for ed "the copy" message_is ed "Level 2 copied here" || return
  wait_for ed "2 steps in the journal" \
    eval '"$vellori" --check "$set" | grep -q "^journal: unsaved changes of .*: 2 steps,"' || return
  kill -s KILL "$(cat "$set/.vellori.lock")"
  within ended ed || { fail "the editor did not end"; return; }
  "$vellori" --recover "$set" >/dev/null || fail "--recover"
  [ "$(level_text "$set" 1)" = "$(level_text "$work/demo" 2)" ] || fail "level 1 is not level 2"
  [ "$(level_text "$set" 2)" = "$(level_text "$work/demo" 1)" ] || fail "level 2 is not level 1"
  [ "$(level_text "$set" 3)" = "$(level_text "$work/demo" 1)" ] || fail "level 3 is not level 1"
}

# h: the start marker at 2,31 gives way to the Tiles under it while the objects are hidden; the
# panel still names both codes, and nothing is changed.
case_hide_objects() {
  start_editor || return
  glyph_is ed 2 10 "→" || fail "the start marker"
  says "Objects hidden" 68 || return
  glyph_is ed 2 10 "·" || fail "the marker still shows"
  shows ed "Obj_Code:0x14" || fail "the panel lost the object's code"
  keys ed "${RIGHT[@]}"
  wait_for ed "the cursor moved" cursor_is ed 3,10 || return
  message_is ed "Objects hidden" || fail "the message went: '$(message_of ed)'"
  says "Objects shown" 68 || return
  glyph_is ed 2 10 "→" || fail "the marker did not come back"
  leave
  differs_by ""
}

# v on level 1: the corridor's Tiles (rows 30 and 31 on screen row 12 of the overview) and the
# stone wall above the lower rooms (row 34, screen row 14; column 5, away from the doors), both
# drawn in light grey, read apart.
case_overview_colours() {
  start_editor || return
  keys ed 76
  wait_for ed "the overview" shows ed "Overview" || return
  local corridor wall
  corridor=$(upper_colour 10 12)
  wall=$(upper_colour 5 14)
  [ "$corridor" != "$wall" ] || fail "the corridor and the wall in one colour, $wall"
  keys ed $ESC
  wait_for ed "the overview gone" eval '! shows ed "Overview"' || return
  leave
}

# i with code files that define nothing: every code of level 1 is undefined, named in rows that
# wrap, and the page scrolls.
case_info_every_undefined_code() {
  new_set
  printf '; nothing defined\n' >"$set/MAPCODE.cdt"
  printf '; nothing defined\n' >"$set/OBJCODE.cdt"
  run_editor || return
  keys ed 69
  wait_for ed "the information" shows ed "Codes no code file defines: map: 0x01" || return
  row_of ed 3 | grep -q '^                            0x' || fail "no second row of codes: '$(row_of ed 3)'"
  shows ed "0x32" || fail "the last undefined object code is not named"
  shows ed "scroll; any other key closes" || fail "no word on scrolling"
  keys ed "${DOWN[@]}"
  wait_for ed "the page scrolled" eval 'row_of ed 0 | grep -q "^Start: one marker, at 2,31"' || return
  keys ed 78
  wait_for ed "the information gone" eval '! shows ed "Codes no code file"' || return
  leave
}

# t: Left, Home, End, Delete and Backspace edit the title at the cursor, which the terminal shows.
case_title_cursor() {
  start_editor || return
  keys ed 74
  wait_for ed "the title prompt" shows ed "Title: Gatehouse" || return
  cursor_is ed 17,24 || fail "the cursor is not after the title"
  keys ed "${LEFT[@]}" "${LEFT[@]}" "${LEFT[@]}" "${LEFT[@]}" 58  # X before "ouse"
  wait_for ed "X typed in" shows ed "Title: GatehXouse" || return
  cursor_is ed 14,24 || fail "the cursor is not after the X"
  keys ed 1b 5b 48 1b 5b 33 7e  # Home, Delete
  wait_for ed "the first letter deleted" shows ed "Title: atehXouse" || return
  cursor_is ed 8,24 || fail "the cursor is not at the start"
  keys ed "${END[@]}" $BACKSPACE $ENTER
  wait_for ed "the title kept" eval 'row_of ed 1 | grep -q " atehXous$"' || return
  keys ed 53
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
