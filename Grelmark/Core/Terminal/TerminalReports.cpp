// What the terminal answers about itself: device attributes, status and
// cursor reports, and the size reports of the window operations.

#include "Grelmark/Core/Strings/HexText.h"
#include "Grelmark/Core/Strings/LogText.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <algorithm>
#include <cstdint>

namespace grelmark {

std::string Terminal::csi() const {
    return cc.send8bit ? "\x9b" : "\x1b[";
}

void Terminal::cmdPrimaryDeviceAttributes(const CsiParams& pars) {
    if (pars[0] != 0) {
        log("SendDeviceAttributes got " + listText(pars) + " and ");
        return;
    }
    const std::string& name = options.termName;
    if (name.starts_with("xterm"))
        sendResponse(csi() +
                     (options.enableSixelReported ? "?65;4;1;2;6;21;22;17;28c" : "?65;1;2;6;21;22;17;28c"));
    else if (name.starts_with("screen") || name.starts_with("rxvt-unicode"))
        sendResponse(csi() + "?1;2c");
    else if (name.starts_with("linux"))
        sendResponse(csi() + "?6c");
}

void Terminal::cmdSecondaryDeviceAttributes(const CsiParams& pars) {
    if (pars[0] != 0) {
        log("SendDeviceAttributes got " + listText(pars) + " and >");
        return;
    }
    sendResponse(csi() + ">65;20;1c");
}

std::string Terminal::reportedTitle(const std::string& title) {
    if (!delegate_ || !delegate_->titleReportsAllowed(*this)) return {};
    // Control characters never go back: they would act as typed keys.
    std::string text;
    for (char c : title)
        if (uint8_t(c) >= 0x20 && c != 0x7F) text += c;
    return xtermTitleQueryHex ? HexText::encode(text) : text;
}

int Terminal::reportedCursorColumn() const {
    const int x = buffer->x();
    // In the pending-wrap column the cursor stands on the last cell; without
    // autowrap, a run that ended at the right margin left it on the margin.
    if (!wraparound && marginMode && x == buffer->marginRight() + 1) return x - 1;
    return std::min(x, cols - 1);
}

int Terminal::reportedCursorRow() const {
    return std::max(buffer->y() + 1 - (originMode ? buffer->scrollTop() : 0), 1);
}

void Terminal::cmdDeviceStatus(const CsiParams& pars) {
    if (pars[0] == 5) {
        sendResponse(csi() + "0n");
    } else if (pars[0] == 6) {
        const int x = reportedCursorColumn();
        const int col = std::max(x + 1 - (originMode ? buffer->marginLeft() : 0), 1);
        sendResponse(csi() + std::to_string(reportedCursorRow()) + ";" + std::to_string(col) + "R");
    }
}

void Terminal::cmdDecDeviceStatus(const CsiParams& pars) {
    switch (pars[0]) {
    case 6: {
        const int x = reportedCursorColumn();
        const int col = std::max(x + 1 - (originMode && marginMode ? buffer->marginLeft() : 0), 1);
        sendResponse(csi() + "?" + std::to_string(reportedCursorRow()) + ";" + std::to_string(col) + ";1R");
        break;
    }
    case 15: sendResponse(csi() + "?10n"); break;
    case 25: sendResponse(csi() + "?21n"); break;
    case 26: sendResponse(csi() + "?27;1;0;0n"); break;
    case 55: sendResponse(csi() + "?53n"); break;
    case 56: sendResponse(csi() + "?57;1n"); break;
    case 62: sendResponse(csi() + "0*{"); break;
    case 63: {
        std::string dcs = cc.send8bit ? "\x90" : "\x1bP";
        std::string st = cc.send8bit ? "\x9c" : "\x1b\\";
        sendResponse(dcs + std::to_string(pars.size() >= 2 ? pars[1] : 0) + "!~0000" + st);
        break;
    }
    case 75: sendResponse(csi() + "?70n"); break;
    case 85: sendResponse(csi() + "?83n"); break;
    default: break;
    }
}

// DECSNLS: the number of lines on the screen, asked of the host like DECSLPP.
void Terminal::cmdSetLinesPerScreen(const CsiParams& pars) {
    if (!delegate_ || pars[0] < 1) return;
    (void)delegate_->windowCommand(
        *this, {WindowManipulationCommand::Kind::resizeToLines, int(std::min<int64_t>(pars[0], INT32_MAX))});
}

void Terminal::cmdWindowOptions(const CsiParams& pars) {
    if (!delegate_) return;
    using Kind = WindowManipulationCommand::Kind;
    const int n = pars.size();
    const int64_t p0 = pars[0];
    const int64_t p1 = n >= 2 ? pars[1] : 0;
    auto arg = [&](int i) { return int(std::clamp<int64_t>(pars[i], 0, INT32_MAX)); };
    // A command whose answer, if the host gives none, is ours.
    auto ask = [&](Kind kind, const std::string& fallback) {
        if (auto bytes = delegate_->windowCommand(*this, {kind}))
            sendResponse(ByteSpan(*bytes));
        else
            sendResponse(fallback);
    };
    // A command whose answer is dropped.
    auto tell = [&](WindowManipulationCommand command) { (void)delegate_->windowCommand(*this, command); };
    auto cellSize = [&] {
        auto size = delegate_->cellSizeInPixels(*this);
        return size ? *size : std::pair<int, int>{10, 16};
    };
    auto pixels = [&](const char* prefix) {
        auto [w, h] = cellSize();
        return csi() + prefix + std::to_string(int64_t(h) * rows) + ";" + std::to_string(int64_t(w) * cols) +
               "t";
    };

    if (n == 1) {
        switch (p0) {
        case 1: tell({Kind::deiconifyWindow}); return;
        case 2: tell({Kind::iconifyWindow}); return;
        case 5: tell({Kind::bringToFront}); return;
        case 6: tell({Kind::sendToBack}); return;
        case 7: tell({Kind::refreshWindow}); return;
        case 14: ask(Kind::reportTextAreaPixelDimension, pixels("4;")); return;
        case 15: ask(Kind::reportSizeOfScreenInPixels, pixels("5;")); return;
        case 16: {
            auto size = delegate_->cellSizeInPixels(*this);
            ask(Kind::reportCellSizeInPixels,
                csi() + "6;" +
                    (size ? std::to_string(size->second) + ";" + std::to_string(size->first) : "16;10") +
                    "t");
            return;
        }
        case 18:
            ask(Kind::reportTextAreaCharacters,
                csi() + "8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t");
            return;
        case 19:
            ask(Kind::reportScreenSizeCharacters,
                csi() + "9;" + std::to_string(rows) + ";" + std::to_string(cols) + "t");
            return;
        // The labels are disclosed only where the host allows it: a program
        // could otherwise read back as input whatever text it (or another
        // program) put in the title.  Otherwise the reply is empty.
        case 20: sendResponse(osc() + "L" + reportedTitle(iconTitle) + st()); return;
        case 21: sendResponse(osc() + "l" + reportedTitle(terminalTitle) + st()); return;
        default:
            // DECSLPP: 24 lines and more ask the host for that many rows.
            if (p0 >= 24) {
                tell({Kind::resizeToLines, arg(0)});
                return;
            }
            break;
        }
    }
    if (n == 2) {
        switch (p0) {
        case 9:
            if (p1 >= 0 && p1 <= 3) {
                static constexpr Kind maximize[] = {Kind::restoreMaximizedWindow, Kind::maximizeWindow,
                                                    Kind::maximizeWindowVertically,
                                                    Kind::maximizeWindowHorizontally};
                tell({maximize[p1]});
                return;
            }
            break;
        case 10:
            if (p1 >= 0 && p1 <= 2) {
                static constexpr Kind fullScreen[] = {Kind::undoFullScreen, Kind::switchToFullScreen,
                                                      Kind::toggleFullScreen};
                tell({fullScreen[p1]});
                return;
            }
            break;
        case 14:
            if (p1 == 2) {
                ask(Kind::reportTerminalWindowPixelDimension, pixels("4;"));
                return;
            }
            break;
        default: break;
        }
    }
    if (n == 3) {
        switch (p0) {
        case 3: tell({Kind::moveWindowTo, arg(1), arg(2)}); return;
        case 4: tell({Kind::resizeWindowTo, arg(2), arg(1)}); return; // height ; width
        case 8: tell({Kind::resizeTerminal, arg(2), arg(1)}); return; // rows ; cols
        default: break;
        }
    }
    // Title stacks: 22/23 alone, ;0 and ;0;0 act on both; ;1 the icon, ;2 the
    // title.  A push saves both titles and a pop takes both entries back, so
    // the two stacks stay the same depth; a pop restores the titles it names.
    if ((p0 == 22 || p0 == 23) && (n == 1 || (n == 2 && p1 <= 2) || (n == 3 && p1 == 0 && pars[2] == 0))) {
        const bool icon = p1 == 0 || p1 == 1;
        const bool title = p1 == 0 || p1 == 2;
        if (p0 == 22) {
            terminalTitleStack.push(terminalTitle);
            terminalIconStack.push(iconTitle);
            return;
        }
        auto savedTitle = terminalTitleStack.pop();
        auto savedIcon = terminalIconStack.pop();
        if (title && savedTitle) setTitle(std::move(*savedTitle));
        if (icon && savedIcon) setIconTitle(std::move(*savedIcon));
        return;
    }
    log("Unhandled Window command: " + listText(pars));
}

} // namespace grelmark
