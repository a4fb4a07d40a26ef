// What loading has to say, kept rather than printed: each message, the file and the level it is
// about, and its words, for the driver to print where the start-up or a command shows them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vellori {

// Which message: one for each thing that can go wrong while the HEAD file or a level is read.
enum class LoadNote : std::uint8_t {
    HeadNotOpened,   // the HEAD file cannot be opened
    HeadNotRegular,  // ... because something other than a regular file has its name
    HeadRewriteCut,  // the HEAD file carries the mark of a save in place that was cut off
    HeadBadTag,      // the HEAD file does not begin with its tag
    MapNotOpened,    // the MAP file cannot be opened
    MapNotRegular,   // ... because something other than a regular file has its name
    LevelNotListed,  // the HEAD file does not list the level
    NoPlaneMark,     // the file ended before the level's plane mark
    ReadInsideMap,   // the file ended (or a read failed) inside a plane
};

struct LoadMessage {
    LoadNote note = LoadNote::HeadNotOpened;
    std::optional<std::int16_t> level;  // the level being loaded (0..9); none while the HEAD file is read
    const char* path = nullptr;         // the file the message is about, as the loader was given it
};

// A message's words as the loader's pieces of text, to be printed in order, each as it is (a piece
// may be empty): the words before the path, the path, and the words after it, with the newline.
using MessagePieces = std::array<std::string_view, 3>;
MessagePieces message_pieces(const LoadMessage& message);

// The messages of loading, in the order they arose, until cleared. Fixed, so loading never
// allocates: room for every message a whole set can give, two for the HEAD file and two a level;
// a message beyond that is dropped.
class LoadMessages {
public:
    static constexpr std::size_t kRoom = 24;

    void add(LoadNote note, std::optional<std::int16_t> level, const char* path);
    void clear() { count_ = 0; }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const LoadMessage* begin() const { return messages_.data(); }
    const LoadMessage* end() const { return messages_.data() + count_; }

private:
    std::array<LoadMessage, kRoom> messages_{};
    std::size_t count_ = 0;
};

}  // namespace vellori
