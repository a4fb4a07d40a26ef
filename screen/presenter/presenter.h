// Turns text pages into the bytes that make a terminal show them: CP437 glyphs as UTF-8, CGA
// colours as SGR, and only what changed since the last page sent. Does no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen/page/text_screen.h"

namespace vellori {

enum class ColourMode { None, Basic16, Palette256, TrueColour };

// NO_COLOR set to a non-empty value gives None; COLORTERM truecolor/24bit gives TrueColour; a TERM
// naming 256 colours gives Palette256; anything else Basic16. Null pointers mean unset.
ColourMode colour_mode_from_env(const char* term, const char* colorterm, const char* no_color);

// The UTF-8 bytes of a code page 437 character's glyph; 0x00 and 0xFF are blanks.
std::string_view cp437_utf8(std::uint8_t byte);

// The nearest ASCII look of a code page 437 character's glyph (one printable ASCII character),
// for terminals whose locale is not UTF-8: blocks, lines and symbols become the characters
// that look most like them.
std::string_view cp437_ascii(std::uint8_t byte);

enum class GlyphForm { Utf8, Ascii };

// Which glyphs the terminal repeats by REP: none, only ASCII ones (tmux repeats nothing after a
// character of more than one byte), or all of them.
enum class Repeats { None, Ascii, All };

// How the terminal the bytes are for takes them.
struct PresenterSettings {
    ColourMode colours = ColourMode::Basic16;
    GlyphForm glyphs = GlyphForm::Utf8;
    // The terminal erases with the current background colour (terminfo's bce). Without it an
    // erase leaves the default background, so blanks on a colour are always written out.
    bool background_erase = false;
    // Without colour, every cell whose background is not black shows in reverse video, so that
    // fields on a coloured background (white on blue, say) still stand out; those whose background
    // is brighter than their text (a chosen line, black on grey) are underlined too, so that they
    // still stand out inside such a field. When false, only cells whose background is brighter
    // than their text show in reverse video.
    bool reverse_coloured_backgrounds = false;
    // The short forms the terminal has (terminfo's rep, ech, indn with rin, and a cud1 that is a
    // line feed), each used only where it is shorter than the long way. Without them the bytes
    // are those of a terminal that has none.
    // REP: the glyph just written, repeated by a count, so in the same pen.
    Repeats repeat = Repeats::None;
    // ECH and EL on blanks in the terminal's default background, which needs no bce.
    bool erase_characters = false;
    // SU and SD: the rows of a scroll region moved by a count, without indexing from its edge.
    bool scroll_by_count = false;
    // A line feed moves the cursor down a row in its column (and scrolls at the bottom margin):
    // the terminal's output processing is off, as the Terminal keeps it, so no return is added.
    bool line_feed = false;
};

class Presenter {
public:
    explicit Presenter(ColourMode mode);
    explicit Presenter(const PresenterSettings& settings);

    // Appends to out the bytes that bring a terminal that shows the last page rendered (or, after
    // invalidate, anything at all) to showing page, its cursor visible at page's cursor.
    // out should be reserved by the caller; rendering then allocates nothing. The bytes hold no
    // line feed unless the settings allow it (so the tty's output processing may be on or off)
    // and no control byte but ESC, CR and BS. They assume a terminal of at least 80x25 in its
    // normal screen with autowrap that waits at the last column, as xterm, VTE, rxvt, the Linux
    // console, tmux and screen do, and use only DECSTBM with IND and RI for scrolling, which all
    // of them have, unless the settings name SU and SD.
    void render(const TextPage& page, std::string& out);

    // The terminal's content, cursor and colours are unknown: the next render repaints all.
    void invalidate();

    // The most bytes one render can append: every cell rewritten with a cursor move and a
    // colour change of its own in TrueColour, plus the reset, the scrolls and the final move.
    // A full repaint with colours varying per cell comes to about 20 KB in Basic16, 40 KB with
    // 256 colours and 63 KB in TrueColour; reserving this bound keeps render free of allocation.
    static constexpr std::size_t kMaxFrameBytes = 112 * 1024;

private:
    // --- Cells and pens, the diff and the frame: presenter.cpp ---

    // What the terminal draws a cell with. fg and bg are CGA colour numbers, or -1 for the
    // terminal's own default colours (after a reset, and always without colour). A blank shows
    // no foreground, so it wants kAnyFg and takes whatever foreground is set.
    static constexpr std::int8_t kAnyFg = 30;
    struct Pen {
        std::int8_t fg = -1;
        std::int8_t bg = -1;
        bool blink = false;
        bool reverse = false;
        bool underline = false;
        bool operator==(const Pen&) const = default;
    };
    // A cell as the terminal shows it: the glyph in the low byte, the pen above it. Two page
    // cells that look the same (0x00, 0x20 and 0xFF are all blanks) have the same key.
    using CellKey = std::uint32_t;
    static constexpr CellKey kUnknownCell = 0xFFFFFFFF;
    static constexpr int kCells = kScreenCols * kScreenRows;
    static constexpr int index_of(int row, int col) { return row * kScreenCols + col; }

    // A short escape sequence assembled before it is chosen: nothing here allocates.
    struct Seq {
        std::array<char, 64> bytes;  // left uninitialised: only the first length bytes are read
        std::size_t length = 0;
        void put(char c) { bytes[length++] = c; }
        void put(std::string_view text);
        void number(int value);
        std::string_view view() const { return {bytes.data(), length}; }
        // CSI, a count (left out when it is the default 1) and the final byte.
        static Seq csi_count(int count, char final_byte);
        static const Seq& shorter(const Seq& a, const Seq& b) { return b.length < a.length ? b : a; }
    };

    Pen pen_for(std::uint8_t attr, bool blink, bool blank) const;
    CellKey key_of(std::uint8_t glyph, std::uint8_t attr, bool blink) const;
    static CellKey key_of(std::uint8_t glyph, const Pen& pen);
    // The pen of a cell key. Defined here, as the cursor moves read one for every cell they rewrite.
    static Pen pen_of(CellKey key) {
        Pen pen;
        pen.fg = static_cast<std::int8_t>(static_cast<int>((key >> 8) & 0x1F) - 1);
        pen.bg = static_cast<std::int8_t>(static_cast<int>((key >> 13) & 0x1F) - 1);
        pen.blink = ((key >> 18) & 1) != 0;
        pen.reverse = ((key >> 19) & 1) != 0;
        pen.underline = ((key >> 20) & 1) != 0;
        return pen;
    }
    // wanted, with the current foreground where any foreground will do.
    static Pen resolved(Pen wanted, const Pen& current) {
        if (wanted.fg == kAnyFg) wanted.fg = current.fg;
        return wanted;
    }
    bool update_wanted(const TextPage& page);
    void compute_wanted_row(const TextPage& page, int row, bool every_cell);
    void reset_terminal(std::string& out);
    void write_changes(const TextPage& page, bool only_changed_rows, std::string& out);
    // The pen and the cursor's place, kept while a frame is tried two ways.
    struct Cursor {
        Pen pen;
        int row = -1;
        int col = -1;
    };
    Cursor cursor_state() const;
    void set_cursor_state(const Cursor& state);
    bool write_row(int row, bool may_write_over, std::string& out);
    void write_cell(int index, std::string& out);
    int repeat_run(int index, bool may_write_over, bool& wrote_over, std::string& out);
    int in_order_cost(int from, int to, Pen pen) const;
    int erase_run(int index, std::string& out);

    std::string_view glyph(std::uint8_t byte) const {
        return settings_.glyphs == GlyphForm::Ascii ? cp437_ascii(byte) : cp437_utf8(byte);
    }

    // --- Colour changes: colour_changes.cpp ---

    // The SGR parameters of each CGA colour in this colour mode, and what a change costs.
    void name_colours();
    void append_sgr(std::string& out, const Pen& from, const Pen& to) const;
    std::size_t sgr_length(const Pen& from, const Pen& to) const;
    bool sgr_resets(const Pen& from, const Pen& to) const;
    std::size_t sgr_params_length(const Pen& from, const Pen& to, bool from_reset) const;
    void append_sgr_params(std::string& out, const Pen& from, const Pen& to, bool from_reset) const;

    // --- Cursor moves: cursor_moves.cpp ---

    // One way of moving the cursor along one axis, small enough to pass around freely: its
    // length is known without writing it.
    struct Step {
        enum class Kind : std::uint8_t { None, Csi, Escape, Return, Backspaces, ReturnThenRight, LineFeeds };
        Kind kind = Kind::None;
        char final_byte = 0;  // of a CSI or an escape
        int count = 0;        // a CSI's count, the backspaces or line feeds, the columns after the return
        int length() const;
        void append(std::string& out) const;
        static Step shorter(const Step& a, const Step& b);
    };
    // CUP, or a vertical then a horizontal step.
    struct Move {
        bool absolute = false;
        Step vertical;
        Step horizontal;
        int length = 0;
    };
    Move move(int row, int col) const;
    static void append_move(std::string& out, const Move& move, int row, int col);
    Step horizontal(int col) const;
    Step vertical(int row) const;
    std::optional<int> fill_cost(int row, int col, const Pen* target) const;
    void go_to(int row, int col, const Pen* target, std::string& out);

    // --- Scroll search: scroll_search.cpp ---

    // A scroll of whole terminal rows top..bottom by lines rows, up or down.
    struct Scroll {
        int top = 0;
        int bottom = 0;
        int lines = 0;
        bool up = true;
        int gain = 0;  // bytes the scroll is expected to save
    };
    // A scroll the page itself made since the last render, as whole terminal rows to try first.
    struct Hint {
        bool up = true;
        int lines = 0;
        int top = 0;  // the rows of the rectangle the page scrolled
        int bottom = 0;
    };
    struct Hints {
        std::array<Hint, 4> hints{};
        std::size_t count = 0;
    };
    Hints page_scrolls(const TextPage& page);
    // Whether enough rows changed for a scroll to be worth looking for.
    bool may_scroll() const;
    void apply_scrolls(const Hints& hints, std::string& out);
    using RowScores = std::array<int, kScreenRows>;
    RowScores rows_in_place() const;
    // The map view moves by up to ten rows between two key reads, in steps of five.
    static constexpr int kMaxScrollLines = 12;
    static constexpr int kProbeRows = 3;
    static constexpr int kFullSearches = 3;
    using ProbeRows = std::array<int, kProbeRows>;
    struct Candidate {
        bool up = true;
        int lines = 0;
        int probe_gain = 0;  // what the scroll brings into place in the probe rows
    };
    using Candidates = std::array<Candidate, kFullSearches>;
    static ProbeRows most_changed_rows(const RowScores& row_weight, const RowScores& in_place);
    Candidates likely_scrolls(const ProbeRows& probes, const RowScores& in_place) const;
    CellKey matching_weight(int source, int target) const;
    // What writing each row costs now, and written whole after a scroll opened it.
    struct RowCosts {
        const RowScores& now;
        const RowScores& whole;
    };
    static constexpr CellKey kRunCost = 4;  // a short cursor move
    CellKey row_cost(int source, int target) const;
    Scroll best_scroll(bool up, int lines, const RowCosts& costs) const;
    int scroll_overhead(int lines) const;
    void emit_scroll(const Scroll& scroll, std::string& out);

    // --- State ---
    PresenterSettings settings_;
    ColourMode mode_;
    std::array<Seq, 16> fg_params_{};  // the SGR parameters that select each CGA colour
    std::array<Seq, 16> bg_params_{};
    std::array<CellKey, kCells> shown_{};   // what the terminal shows, kUnknownCell where unsure
    std::array<CellKey, kCells> wanted_{};  // what the page being rendered asks for
    // While a frame with scrolls is set beside the same frame without: the cells the terminal
    // showed before the scrolls, and the frame without them (reserved once, so no render allocates).
    std::array<CellKey, kCells> unscrolled_shown_{};
    std::string alternative_ = std::string(kMaxFrameBytes, '\0');
    // What writing each wanted cell roughly costs; as wide as a cell key, so that the scroll
    // search's row comparisons run a vector's width at a time.
    std::array<CellKey, kCells> weight_{};
    std::array<std::uint8_t, 256> glyph_weight_{};  // a glyph's UTF-8 bytes plus one
    // The weight plus a colour change where the cell's pen differs from the one before it.
    std::array<CellKey, kCells> write_cost_{};
    CellKey pen_cost_ = 0;  // the bytes of a foreground change in this colour mode
    // The pen part of a cell's key by blinking, blank glyph and attribute, worked out once.
    std::array<std::array<std::array<CellKey, 256>, 2>, 2> pen_keys_{};
    // The page wanted_ was computed from: only its rows that change are computed again.
    std::array<std::uint8_t, kPageBytes> wanted_cells_{};
    bool wanted_blink_ = false;
    bool wanted_valid_ = false;
    std::array<int, kScreenRows> changed_in_row_{};  // cells of each row that differ from shown_
    std::array<bool, kScreenRows> scrolled_rows_{};  // rows a scroll of this render moved
    bool known_ = false;
    std::uint32_t scrolls_seen_ = 0;  // the page's scroll count at the last render
    Pen pen_{};
    int cursor_col_ = -1;  // -1: the terminal's cursor position is not known
    int cursor_row_ = -1;
};

}  // namespace vellori
