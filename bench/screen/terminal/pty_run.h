// What the pty benchmarks share: a pseudo-terminal of the page's size, the editor on the bench
// world run on its slave side in a child process, and the key bytes a terminal sends.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/page/text_screen.h"
#include "screen/terminal/profile.h"
#include "screen/terminal/terminal.h"

namespace vellori::bench {

struct World;

struct Pty {
    int master = -1;
    int slave = -1;
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
};

void set_nonblocking(int fd, bool on = true);
// Reads exactly count bytes from fd, or aborts.
void read_exactly(int fd, void* into, std::size_t count);

// The keys the editor in the child reads: a source that wraps the terminal and measures what it
// needs to, and reports it down the report pipe once the editor has ended.
class ChildKeys : public KeySource {
public:
    virtual void finished(int report_fd) = 0;
};
using MakeChildKeys = std::function<std::unique_ptr<ChildKeys>(Terminal& terminal, Screen& screen, int report_fd)>;

// The editor in a child process on the pty's slave side: the real terminal (with profile, or from
// the TERM variables when it is null), the real editor on the bench world (changed by prepare,
// when given, before the editor starts), the mouse left alone.
struct EditorChild {
    pid_t pid = -1;
    int report = -1;  // the read end of the child's report pipe
};
EditorChild start_editor(Pty& pty, const TerminalProfile* profile, const MakeChildKeys& make_keys,
                         void (*prepare)(World&) = nullptr);
// Reads the pty until the child has ended, so that it never blocks on a full pty; closes the report.
void end_editor(Pty& pty, EditorChild& child);

// The profile terminfo gives a terminal of type term in a UTF-8 locale, outside tmux and screen,
// with colours as terminfo has them; false, with the message on stderr, when there is none.
bool terminfo_profile(const char* term, TerminalProfile& profile);
// The profile as terminfo gives it for an entry without the short forms.
TerminalProfile without_short_forms(TerminalProfile profile);

// cat in a child process on the pty's slave side, in raw mode, echoing what is typed; the slave
// is then the child's alone. end_cat ends it.
pid_t start_cat(Pty& pty);
void end_cat(pid_t child);

// The far side's answers to the status requests in what it reads, as a terminal gives them once it
// has read everything before each; a request may come split over reads. read finds them, and
// give writes the answers owed, which a far side that is typing does between two keys.
class StatusAnswers {
public:
    explicit StatusAnswers(int master) : master_(master) {}
    void read(std::string_view bytes);
    void give();

private:
    int master_;
    int owed_ = 0;
    std::string tail_;  // the end of the last read, which may begin a request
};

// The bytes xterm sends for a read_key value (an extended key is 0 and then its scan code).
std::string xterm_key_bytes(const std::vector<int>& values, std::size_t& at);

}  // namespace vellori::bench
