// Start-up and loading, the level loop, and the shutdown with the exit screen and load errors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/program.h"
#include "screen/page/console.h"
#include "screen/page/text_screen.h"

namespace vellori {

constexpr char kHeadPath[] = "maphead.wl1";
constexpr char kMapPath[] = "maptemp.wl1";

// load_status values beyond load_level's own 1 and 2: the HEAD file could not be read, so
// nothing was loaded and editing must not start (a save would overwrite an unread MAP file).
constexpr std::int16_t kLoadHeadFailed = 3;
// A save that was cut off could be neither finished nor undone: the pair may be mixed.
constexpr std::int16_t kLoadSaveUnfinished = 4;

// Banner, the recovery of a save that was cut off, HEAD file, code tables and the ten levels
// with the progress line (left out when show_progress is false, for output that is not a
// terminal), then a line for each level that loaded damaged. Returns load_status: 0 when every
// level loaded (damaged or not), else the first failure.
std::int16_t load_map_set(Program& program, Console& console, bool show_progress = true);

// When the start-up printed lines to read (damage, a recovered save), asks for a key before
// the screen is drawn: false when the answer is Esc (or no key will come).
bool confirm_start(Program& program, Screen& screen);

// confirm_start, then draw_screen and edit_level from level 0 until it returns -1.
void run_level_loop(Program& program, Screen& screen);

// Blinking on, the screen cleared, the exit image and, after a load failure, its message.
// Returns the exit status: 0, or the number of characters the message printing wrote.
int shut_down_screen(Screen& screen, std::int16_t load_status);

// Prints the message for a nonzero load_status with its newline and returns how many characters
// that wrote.
int report_load_error(Console& console, std::int16_t load_status);

void show_exit_screen(Screen& screen);

// Says in words, for a line on stderr, why the set in the current directory did not load:
// the file at fault and what is wrong with it ("maphead.wl1: No such file or directory").
void describe_load_failure(std::int16_t load_status, char* text, std::size_t size);

}  // namespace vellori
