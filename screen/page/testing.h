// Stand-ins for the terminal in tests and benches: a scripted key source, a sink that records
// what it was asked to show, and rows of the page as text for readable failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/page/text_screen.h"

namespace vellori {

// Returns the given KeySource values in order, then kKeyEnd for ever. A key without a character
// is scripted as its two values, 0 and the scan code: ScriptedKeys{0, scan_value(ScanCode::F1)}
// is F1. A mouse report is kKeyMouse followed by its event packed into one value (mouse_value):
// read_key gives Key::mouse(), and last_mouse the event.
class ScriptedKeys : public KeySource {
public:
    ScriptedKeys(std::initializer_list<int> keys) : keys_(keys) {}
    explicit ScriptedKeys(std::vector<int> keys) : keys_(std::move(keys)) {}
    // Each byte of text is one key: its character code ("\x1b" is Esc, "\r" is Enter).
    explicit ScriptedKeys(std::string_view text) : keys_(text.begin(), text.end()) {
        for (int& key : keys_) key &= 0xFF;
    }

    int next_key() override {
        if (next_ >= keys_.size()) return kKeyEnd;
        const int key = keys_[next_++];
        if (key == kKeyMouse && next_ < keys_.size()) mouse_ = mouse_event(keys_[next_++]);
        return key;
    }
    MouseEvent last_mouse() const override { return mouse_; }

    static constexpr int mouse_value(MouseEvent e) {
        return static_cast<int>(e.action) << 24 | static_cast<int>(e.button) << 16 | e.col << 8 | e.row;
    }
    static constexpr MouseEvent mouse_event(int value) {
        return {static_cast<MouseAction>(value >> 24 & 0xFF), static_cast<MouseButton>(value >> 16 & 0xFF),
                static_cast<std::uint8_t>(value >> 8 & 0xFF), static_cast<std::uint8_t>(value & 0xFF)};
    }

    // How many scripted keys have been read so far (reads past the end are not counted).
    std::size_t consumed() const { return next_; }
    bool finished() const { return next_ == keys_.size(); }

private:
    std::vector<int> keys_;
    std::size_t next_ = 0;
    MouseEvent mouse_;
};

// Records every call: the console bytes, and in events one letter a call in order ('c' console
// text, 't' take over, 'p' present), with a copy of the last page presented, and the window's
// titles in order.
class RecordingSink : public ScreenSink {
public:
    std::string console;
    std::string events;
    int take_overs = 0;
    int presents = 0;
    TextPage last_page;
    std::vector<std::string> titles;

    void console_text(const char* bytes, std::size_t count) override {
        console.append(bytes, count);
        events += 'c';
    }
    void take_over() override {
        ++take_overs;
        events += 't';
    }
    void present(const TextPage& page) override {
        ++presents;
        last_page = page;
        events += 'p';
    }
    void show_title(std::string_view title) override { titles.emplace_back(title); }
};

// A key as a failing test shows it: 'a' (0x61), scan code 59, mouse report, end.
void PrintTo(const Key& key, std::ostream* out);

// The glyph bytes of row's columns left to right, both included, as a string.
std::string row_text(const TextPage& page, int row, int left = 0, int right = kScreenCols - 1);

// The attributes of row's columns left to right as two hex digits each ("0f0f1f...").
std::string row_attrs(const TextPage& page, int row, int left = 0, int right = kScreenCols - 1);

}  // namespace vellori
