#pragma once
// A keyboard on the X server the tests run on: keys pressed by their
// physical place (key codes) through the X test extension, and the layout
// switched with setxkbmap, so that the application sees what a person with
// that layout would make.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvid::test {

class XKeyboard {
public:
    // Nothing when there is no X display or no test extension.
    static std::unique_ptr<XKeyboard> open();
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    // The key code that makes `keysym` in the current layout.
    std::optional<unsigned> keycodeOf(unsigned long keysym) const;
    // Presses the keys in order and releases them in reverse.
    void chord(const std::vector<unsigned>& keycodes);
    // The layout name as setxkbmap takes it ("us", "kr", "ru", "de").
    bool setLayout(const std::string& layout);

private:
    explicit XKeyboard(void* display) : display_(display) {}
    void* display_;
};

} // namespace korvid::test
