// Running the program as a user or a script runs it: its output and exit status.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/mapset/support.h"
#include "tests/wait_status.h"

namespace vellori::test {

// The program as the user nobody can run it: the build's own where nobody reaches it, else a
// copy in a directory of its own under the temporary directory, removed at the end of the run.
// (A build in a private directory, as in a clone made with mktemp -d, is out of its reach.)
inline const std::string& program_for_nobody() {
    static std::string copy_dir;
    static const std::string kProgram = [] {
        const std::string built = VELLORI_BINARY;
        const std::string probe = "setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" + built + "'";
        if (std::system(probe.c_str()) == 0) return built;
        std::string pattern = (std::filesystem::temp_directory_path() / "vellori-program-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return built;
        copy_dir = pattern;
        std::atexit([] { std::filesystem::remove_all(copy_dir); });
        namespace fs = std::filesystem;
        const fs::path copy = fs::path(copy_dir) / "vellori";
        fs::copy_file(built, copy);
        const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(copy_dir, readable);
        fs::permissions(copy, readable);
        return copy.string();
    }();
    return kProgram;
}

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program (the one built, unless another copy is given) in the current directory with
// stdin from /dev/null; with seconds, a run that takes longer is ended (and its status is then
// that of timeout(1), 124). as_nobody: as the user nobody, group nogroup (the test must run as
// root).
inline ProgramRun run_program(const std::string& args, int seconds = 0, const std::string& program = VELLORI_BINARY,
                              bool as_nobody = false) {
    const std::string limit = seconds > 0 ? "timeout " + std::to_string(seconds) + " " : "";
    const std::string user = as_nobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string& run_as = as_nobody && program == VELLORI_BINARY ? program_for_nobody() : program;
    const std::string command = limit + user + "'" + run_as + "' " + args + " 2>stderr.txt </dev/null";
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> chunk;
    std::size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.out.append(chunk.data(), n);
    const int wait_status = ::pclose(pipe);
    run.status = ended_by_exit(wait_status) ? exit_code(wait_status) : -1;
    const auto err = read_file("stderr.txt");
    run.err.assign(err.begin(), err.end());
    return run;
}

}  // namespace vellori::test
