// The words of the loader's messages, one row for each.
#include "mapset/format/load_messages.h"

namespace vellori {

namespace {

struct NoteText {
    LoadNote note;
    std::string_view before;
    bool with_path;
    std::string_view after;
};

// Rows are found by their note, not by position, so their order is free; a note without a row
// gives three empty pieces.
constexpr NoteText kNoteTexts[] = {
    {LoadNote::HeadNotOpened, "Error on HEAD file open '", true, "'\n"},
    {LoadNote::HeadNotRegular, "Not a regular file: '", true, "'\n"},
    {LoadNote::HeadRewriteCut, "A save that rewrote the map files in place was cut off:\n", false,
     "maptemp.old and maphead.old hold the set before it, if that save made them\n"},
    {LoadNote::HeadBadTag, "BAD header\n", false, ""},
    {LoadNote::MapNotOpened, "Error on MAP file open '", true, "'\n"},
    {LoadNote::MapNotRegular, "Not a regular file: '", true, "'\n"},
    {LoadNote::LevelNotListed, "BAD level call\n", false, ""},
    {LoadNote::NoPlaneMark, "WIND_FWD_MARK() - no mark found and fread failed\n", false, ""},
    {LoadNote::ReadInsideMap, "File read error - inside map\n", false, ""},
};

}  // namespace

MessagePieces message_pieces(const LoadMessage& message) {
    for (const NoteText& text : kNoteTexts) {
        if (text.note != message.note) continue;
        // A null path becomes an empty piece, since a string_view must not be built from a null
        // pointer. Otherwise the piece points into the message's path and must not outlive it.
        const std::string_view path = text.with_path && message.path != nullptr ? message.path : "";
        return {text.before, path, text.after};
    }
    return {};
}

void LoadMessages::add(LoadNote note, std::optional<std::int16_t> level, const char* path) {
    // When full, the earliest messages are the ones kept, and count_ never passes the array's end.
    if (count_ == messages_.size()) return;
    // Only the pointer is stored, so the path's text must stay alive as long as the message is
    // used.
    messages_[count_++] = {note, level, path};
}

}  // namespace vellori
