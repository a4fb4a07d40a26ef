// The recovery journal from the driver's side: the offer to restore unsaved changes at start-up,
// what the end of the run leaves behind, and the journal's lines in a check.
#pragma once

#include <optional>

#include "driver/program.h"
#include "screen/page/text_screen.h"

namespace vellori {

// After loading: notes the files as loaded, for the journal and the saves. A journal of those
// files is offered: "Unsaved changes of <date time>
// found: R to restore them, D to discard, Esc to leave" (R replays it, leaving map_altered set;
// D removes it); a journal of other files, or a damaged one, is renamed .vellori.journal.old (or
// .old.1, ...: never over one set aside before) and the start-up says so (a note to read before editing). Then the
// journal records every change. False: leave now (Esc, or no key will come).
bool start_journal(Program& program, Screen& screen);

// The end of the run: the journal is removed when nothing is unsaved, kept when something is
// (a hang-up, a stop signal, the input closed), so that the next start offers it.
void end_journal(Program& program);

// Prints what the journal beside the set holds, if there is one; for --check.
void report_journal(Program& program);

// Replays the journal onto the loaded set as R does; for --recover. Returns the records
// replayed, or none after printing on console why there is nothing to replay; incomplete tells
// whether the journal stopped recording part way (the changes after its records are missing).
std::optional<int> replay_journal(Program& program, Console& console, bool& incomplete);

// The exit status of a command that saves without the editor (--resave, --import) and did not,
// because an editor's unsaved changes to the files as they are wait in the journal.
constexpr int kJournalPending = 4;

// For those commands, before they save: true (after saying so, naming --recover) when the journal
// holds unsaved changes that the next start would offer; a save would leave them behind. With
// force: false, after saying that they are left out (the next start sets them aside).
bool journal_stops_save(Program& program, bool force);

}  // namespace vellori
