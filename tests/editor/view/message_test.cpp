// A message put together from pieces: texts and numbers in turn, cut at the message place's width.
#include "editor/view/message.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <variant>
#include <vector>

namespace vellori::test {
namespace {

// Each row's pieces go one by one into a fresh MessageText, and the finished text is compared
// whole. The cut rows fix the width at 26 characters: 24 letters followed by 12345 leave room for
// two more, so the number shows as 12 with its leading digits kept.
TEST(MessageText, PiecesInTurnCutAtThePlacesWidth) {
    using Piece = std::variant<const char*, int>;
    const struct {
        const char* name;
        std::vector<Piece> pieces;
        std::string text;
    } cases[] = {
        {"nothing", {}, ""},
        {"a count", {"Fill", ": ", 1, " cell"}, "Fill: 1 cell"},
        {"zero", {"Place: ", 0, " cells"}, "Place: 0 cells"},
        {"several digits", {"Block ", 64, "x", 1234567}, "Block 64x1234567"},
        {"below zero", {-42}, "-42"},
        {"the lowest int", {INT_MIN}, std::to_string(INT_MIN)},
        {"the highest int", {INT_MAX}, std::to_string(INT_MAX)},
        {"exactly the width", {"abcdefghijklmnopqrstuvwxyz"}, "abcdefghijklmnopqrstuvwxyz"},
        {"a text cut", {"abcdefghijklmnopqrstuvwxy", "z0123"}, "abcdefghijklmnopqrstuvwxyz"},
        {"a number cut", {"abcdefghijklmnopqrstuvwx", 12345}, "abcdefghijklmnopqrstuvwx12"},
        {"nothing after the cut", {"abcdefghijklmnopqrstuvwxyz", "more", 7}, "abcdefghijklmnopqrstuvwxyz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageText text;
        // The generic lambda is compiled for both alternatives of Piece, so add gets a const char*
        // or an int according to what the variant holds.
        for (const Piece& piece : c.pieces) std::visit([&text](auto value) { text.add(value); }, piece);
        EXPECT_EQ(std::string(text.c_str()), c.text);
    }
}

}  // namespace
}  // namespace vellori::test
