// What a wait status says of a child process, asked by functions: the system's macros for it
// are used here alone.
#pragma once

#include <sys/wait.h>

namespace vellori {

constexpr bool ended_by_exit(int status) { return WIFEXITED(status); }
constexpr int exit_code(int status) { return WEXITSTATUS(status); }
constexpr bool ended_by_signal(int status) { return WIFSIGNALED(status); }
constexpr int ending_signal(int status) { return WTERMSIG(status); }
constexpr bool stopped_by_signal(int status) { return WIFSTOPPED(status); }

}  // namespace vellori
