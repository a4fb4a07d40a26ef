// The recovery journal from the driver's side: start-up, the end of the run, and the journal's
// lines in a check.
#include "driver/recovery.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "driver/startup.h"

namespace vellori {
namespace {

struct When {
    char text[32];
};

When format_time(std::int64_t seconds) {
    When when{};
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr ||
        std::strftime(when.text, sizeof when.text, "%Y-%m-%d %H:%M", &local) == 0) {
        std::snprintf(when.text, sizeof when.text, "an unknown time");
    }
    return when;
}

// Waits for one of the characters in keys; other keys, those without a character and mouse
// reports are passed over. Key::end() when no key will come.
Key read_answer(Screen& screen, std::string_view keys) {
    for (;;) {
        const Key key = read_key(screen);
        if (key.is_end()) return key;
        if (key.is_character() && keys.find(static_cast<char>(key.code())) != std::string_view::npos) return key;
    }
}

// Notes the files as loaded (after a cut-off save was finished or undone, which loading does
// first) and reads what the journal beside them holds, applying nothing.
JournalScan scan_beside(Program& program) {
    program.set.note_files();
    return program.set.scan_journal(false);
}

bool restorable(const JournalScan& scan) { return scan.state == JournalState::Matches && scan.records > 0; }

// Replays the journal onto the store and goes on writing it.
std::uint32_t restore(Program& program) {
    const JournalScan replayed = program.set.scan_journal(true);
    if (replayed.records > 0) program.editor.map_altered = true;
    program.set.journal.resume(replayed);
    return replayed.records;
}

bool offer_restore(Program& program, Screen& screen, const JournalScan& found) {
    char line[128];
    std::snprintf(line, sizeof line, "Unsaved changes of %s found%s: R to restore them, D to discard, Esc to leave",
                  format_time(found.modified).text, found.incomplete ? " (incomplete)" : "");
    print(screen, line);
    const Key key = read_answer(screen, "RrDd\x1b");
    print(screen, "\n");
    if (key.is('R') || key.is('r')) {
        restore(program);
        return true;
    }
    if (key.is('D') || key.is('d')) {
        ::unlink(kJournalPath);
        return true;
    }
    return false;
}

// Whose a file is, for a message: "uid 1000, ada", or the number alone when it has no name.
struct Whose {
    char text[96];
};

Whose user_of(std::uint32_t uid) {
    Whose whose{};
    passwd entry{};
    passwd* found = nullptr;
    char room[1024];
    // A name with anything but printable ASCII in it is left out, so that it sends the terminal nothing.
    const auto printable = [](const char* name) {
        for (const char* c = name; *c != '\0'; ++c) {
            if (*c < 0x20 || *c > 0x7E) return false;
        }
        return true;
    };
    if (::getpwuid_r(uid, &entry, room, sizeof room, &found) == 0 && found != nullptr && printable(found->pw_name)) {
        std::snprintf(whose.text, sizeof whose.text, "uid %u, %.64s", uid, found->pw_name);
    } else {
        std::snprintf(whose.text, sizeof whose.text, "uid %u", uid);
    }
    return whose;
}

// Why a journal cannot be replayed, as the start-up and --recover say it. Null: there is none.
const char* why_not_restorable(const JournalScan& scan, char (&text)[256]) {
    switch (scan.state) {
    case JournalState::Missing:
        return nullptr;
    case JournalState::OtherUser:
        std::snprintf(text, sizeof text, "Unsaved changes of another user (%s) are in .vellori.journal:\nnot restored",
                      user_of(scan.owner).text);
        return text;
    case JournalState::Mismatch:
        std::snprintf(text, sizeof text,
                      "Unsaved changes of %s were made to files changed or saved since:\nnot restored",
                      format_time(scan.modified).text);
        return text;
    case JournalState::Matches:
        std::snprintf(text, sizeof text, "A journal of unsaved changes holds no whole change:\nnot restored");
        return text;
    default:
        std::snprintf(text, sizeof text, "A journal of unsaved changes was found that cannot be read:\nnot restored");
        return text;
    }
}

// Renames the journal that cannot be replayed, so that it is neither replayed nor lost.
void set_aside(Console& console, const JournalScan& scan) {
    char text[256];
    const char* why = why_not_restorable(scan, text);
    if (why == nullptr) return;
    print(console, why);
    char name[PATH_MAX];
    if (set_journal_aside(kJournalPath, name)) {
        print(console, ", kept as ");
        print(console, name);
        print(console, ".");
    } else {
        print(console, ", and it could not be renamed: left as .vellori.journal.");
    }
}

void print_levels(std::uint16_t levels) {
    const char* separator = "";
    for (int level = 0; level < kLevels; ++level) {
        if ((levels & 1u << level) == 0) continue;
        std::printf("%s%d", separator, level + 1);
        separator = ", ";
    }
}

}  // namespace

bool start_journal(Program& program, Screen& screen) {
    const JournalScan found = scan_beside(program);
    program.set.journal.attach(program.store, program.set.on_disk());
    bool go_on = true;
    if (restorable(found)) {
        go_on = offer_restore(program, screen, found);
    } else if (found.state != JournalState::Missing) {
        set_aside(screen, found);
        print(screen, "\n");
        program.start_notes = true;  // to be read before the editor's screen covers it
    }
    program.store.observers.add(&program.set.journal);
    return go_on;
}

void end_journal(Program& program) {
    if (!program.editor.map_altered) {
        program.set.journal.remove();
    } else {
        program.set.journal.keep();
    }
}

void report_journal(Program& program) {
    const JournalScan scan = scan_beside(program);
    switch (scan.state) {
    case JournalState::Missing:
        return;
    case JournalState::Unreadable:
        std::printf("journal: .vellori.journal cannot be read\n");
        return;
    case JournalState::Foreign:
        std::printf("journal: .vellori.journal is not a journal of unsaved changes\n");
        return;
    case JournalState::OtherUser:
        std::printf(
            "journal: .vellori.journal is another user's (%s): never restored; the next start keeps it "
            "aside\n",
            user_of(scan.owner).text);
        return;
    default:
        break;
    }
    const auto plural = [](std::uint32_t n) { return n == 1 ? "" : "s"; };
    std::printf("journal: unsaved changes of %s: %u step%s, %u cell%s and %u title%s", format_time(scan.modified).text,
                scan.records, plural(scan.records), scan.cells, plural(scan.cells), scan.titles, plural(scan.titles));
    if (scan.levels != 0) {
        std::printf(" on level%s ", (scan.levels & (scan.levels - 1)) != 0 ? "s" : "");
        print_levels(scan.levels);
    }
    if (scan.torn) std::printf("; its last record is torn, the steps before it are whole");
    if (scan.incomplete) std::printf("; incomplete: a write to it failed, the changes after that are missing");
    if (program.set.last_recovery().journal_in_save) {
        std::printf(
            "; they are all in the interrupted save the next run that may save finishes, which then removes "
            "the journal\n");
    } else if (scan.state == JournalState::Mismatch) {
        std::printf("; made to files changed or saved since, so never restored\n");
    } else if (scan.records > 0 && program.open_elsewhere) {
        // Live in that editor: no start is to restore them, and --recover would be refused.
        if (*program.open_elsewhere > 0) {
            std::printf("; the set is open in Vellori (pid %d) with unsaved changes there\n", *program.open_elsewhere);
        } else {
            std::printf("; the set is open in another Vellori with unsaved changes there\n");
        }
    } else if (scan.records > 0) {
        std::printf("; the next start offers to restore them (or vellori --recover)\n");
    } else {
        std::printf("\n");
    }
}

std::optional<int> replay_journal(Program& program, Console& console, bool& incomplete) {
    const JournalScan found = scan_beside(program);
    incomplete = found.incomplete;
    program.set.journal.attach(program.store, program.set.on_disk());
    if (found.state == JournalState::Missing) {
        print(console, "No unsaved changes to recover: there is no .vellori.journal\n");
        return std::nullopt;
    }
    if (!restorable(found)) {
        set_aside(console, found);
        print(console, "\n");
        return std::nullopt;
    }
    return static_cast<int>(restore(program));
}

bool journal_stops_save(Program& program, bool force) {
    const JournalScan found = scan_beside(program);
    if (!restorable(found)) return false;
    if (force) {
        std::printf(
            "Unsaved changes of %s in .vellori.journal are left out (--force); the next start keeps them aside\n",
            format_time(found.modified).text);
        return false;
    }
    std::printf(
        "Unsaved changes of %s are in .vellori.journal: not saved (vellori --recover restores and saves them; "
        "--force saves without them)\n",
        format_time(found.modified).text);
    return true;
}

}  // namespace vellori
