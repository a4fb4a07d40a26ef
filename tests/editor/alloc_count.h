// Counting every operator new of the process, for the tests that nothing allocates while
// editing.
#pragma once

#include <cstddef>
#include <vector>

#include "tests/editor/session.h"

namespace vellori::test {

// Runs the keys in the session and returns the allocations made from the first key read until
// the last one is about to be read; asserts that every key was read.
std::size_t allocations_while(Session& s, const std::vector<int>& keys);

}  // namespace vellori::test
