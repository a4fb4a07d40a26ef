// The process's operator new, counting while a session's keys are read.
#include "tests/editor/alloc_count.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

bool counting = false;
std::size_t allocations = 0;

}  // namespace

// Replaces the global operator new for the whole test program, so allocations in library code
// count too.
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    // malloc(0) may return null, which would look like exhausted memory.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vellori::test {

std::size_t allocations_while(Session& s, const std::vector<int>& keys) {
    std::size_t counted = 0;
    // Each hook pairs a key's index with a callback. keys must not be empty, or size() - 1 wraps.
    s.hooks = {{0,
                [] {
                    allocations = 0;
                    counting = true;
                }},
               {keys.size() - 1, [&counted] {
                    counting = false;
                    counted = allocations;
                }}};
    s.run(keys);
    // Stops the count even if the last key was never reached.
    counting = false;
    EXPECT_EQ(s.keys_read, keys.size());
    return counted;
}

}  // namespace vellori::test
