// The names of every file of a map set and of what the program keeps beside it, all taken from
// the set's directory (the current directory while the set is open).
#pragma once

namespace vellori {

// The pair that holds the levels: the table of where each level starts, and the levels.
constexpr char kSetHeadPath[] = "maphead.wl1";
constexpr char kSetMapPath[] = "maptemp.wl1";

// Each save first copies the pair here.
constexpr char kHeadBackupPath[] = "maphead.old";
constexpr char kMapBackupPath[] = "maptemp.old";

// The record of a save that puts a new pair in place, and of one being undone (see commit.h).
constexpr char kCommitRecord[] = "maptemp.commit";
constexpr char kUndoRecord[] = "maptemp.undo";

// Every unsaved change, for a start after a crash; and the first name of one set aside.
constexpr char kJournalPath[] = ".vellori.journal";
constexpr char kJournalOldPath[] = ".vellori.journal.old";

// Held by the one program that may write the set.
constexpr char kLockPath[] = ".vellori.lock";

// The glyph, colour and name of each code.
constexpr char kMapCodePath[] = "MAPCODE.cdt";
constexpr char kObjCodePath[] = "OBJCODE.cdt";

}  // namespace vellori
