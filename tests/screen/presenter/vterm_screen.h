// A libvterm terminal for tests: bytes in, then every cell and the cursor as the terminal has them.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/page/text_screen.h"
#include "screen/presenter/presenter.h"

namespace vellori::test {

class VtermScreen {
public:
    VtermScreen(int rows, int cols);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    // Bytes in, in any pieces: a UTF-8 character cut at the end of a piece is held back for the
    // next (libvterm 0.1 shows one cut after other text as U+FFFD).
    void feed(std::string_view bytes);
    VTermScreenCell cell(int row, int col) const;
    VTermPos cursor() const;

    // Empty when the terminal shows page as the given colour mode should present it (glyphs,
    // colours or reverse video, blinking, cursor, and blanks outside 80x25); otherwise the first
    // difference found, for the failure message.
    std::string difference_from(const TextPage& page, ColourMode mode) const;

private:
    int rows_;
    int cols_;
    VTerm* vt_;
    VTermScreen* screen_;
    std::string cut_;  // the start of a UTF-8 character the last piece ended in
};

}  // namespace vellori::test
