// Start-up and loading, the level loop, and the shutdown with the exit screen and load errors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/program.h"
#include "screen/page/console.h"
#include "screen/page/text_screen.h"

namespace vellori {

// How loading the set ended. After a failure nothing may be edited or saved.
enum class LoadStatus : std::uint8_t {
    Loaded,          // every level loaded, damaged or not
    MapNotOpened,    // the MAP file cannot be opened (LevelLoad::MapNotOpened)
    NoPlaneMark,     // a level's plane mark is missing (LevelLoad::NoPlaneMark)
    HeadNotRead,     // the HEAD file could not be read, so nothing was loaded (a save would
                     // overwrite an unread MAP file)
    SaveUnfinished,  // a save that was cut off could be neither finished nor undone: the pair
                     // may be mixed
};

// The exit status of a run whose load ended so: 0 when loaded, else the number of characters
// its message takes with its newline (see report_load_error).
int load_exit_status(LoadStatus status);

// Banner, the recovery of a save that was cut off, HEAD file, code tables and the ten levels
// with the progress line (left out when show_progress is false, for output that is not a
// terminal), then a line for each level that loaded damaged; what the loader has to say is
// printed as it says it. Returns Loaded or the first failure.
LoadStatus load_map_set(Program& program, Console& console, bool show_progress = true);

// Before anything is loaded, when the set's lock could not be taken: says why and asks whether
// to go on without it. False: leave (N, Esc, or no key will come).
bool confirm_unlocked(Screen& screen, const char* reason);

// When the start-up printed lines to read (damage, a recovered save), asks for a key before
// the screen is drawn: false when the answer is Esc (or no key will come).
bool confirm_start(Program& program, Screen& screen);

// confirm_start, then draw_screen and edit_level from level 0 until it returns -1.
void run_level_loop(Program& program, Screen& screen);

// Blinking on, the screen cleared, the exit image and, after a load failure, its message.
// Returns the exit status, load_exit_status(load_status).
int shut_down_screen(Screen& screen, LoadStatus load_status);

// Prints the message for a failed load with its newline and returns the exit status for it.
int report_load_error(Console& console, LoadStatus load_status);

void show_exit_screen(Screen& screen);

// Says in words, for a line on stderr, why the set in the current directory did not load:
// the file at fault and what is wrong with it ("maphead.wl1: No such file or directory").
void describe_load_failure(LoadStatus load_status, char* text, std::size_t size);

}  // namespace vellori
