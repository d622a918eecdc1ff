// What the terminal answers about itself: device attributes, status and
// cursor reports, and the size reports of the window operations.

#include "Grelmark/Core/Terminal.h"

#include <algorithm>

namespace grelmark {

// Every reply below starts with this introducer: the single C1 byte when 8-bit controls are sent,
// otherwise ESC [.
std::string Terminal::csi() const {
    return cc.send8bit ? "\x9b" : "\x1b[";
}

void Terminal::cmdSendDeviceAttributes(const CsiParams& pars, ByteSpan collect) {
    // Only a first parameter of 0 is answered. Any other first parameter is logged together with
    // its intermediates and dropped.
    if (pars[0] != 0) {
        std::string list;
        for (int i = 0; i < pars.size(); ++i)
            list += (i ? ", " : "") + std::to_string(pars[i]);
        log("SendDeviceAttributes got [" + list + "] and " + std::string(collect.begin(), collect.end()));
        return;
    }
    // The primary reply depends on the prefix of the terminal name; with sixel reported, the xterm
    // variant adds a 4. A name matching none of the prefixes gets no reply.
    if (collect.empty()) {
        const std::string& name = options.termName;
        if (name.starts_with("xterm"))
            sendResponse(csi() + (options.enableSixelReported ? "?65;4;1;2;6;21;22;17;28c"
                                                              : "?65;1;2;6;21;22;17;28c"));
        else if (name.starts_with("screen") || name.starts_with("rxvt-unicode"))
            sendResponse(csi() + "?1;2c");
        else if (name.starts_with("linux"))
            sendResponse(csi() + "?6c");
    } else if (collect.size() == 1 && collect[0] == '>') {
        // With a '>' intermediate a fixed secondary reply is sent, whatever the name.
        sendResponse(csi() + ">65;20;1c");
    }
}

void Terminal::cmdDeviceStatus(const CsiParams& pars, ByteSpan collect) {
    const Buffer& buf = *buffer;
    // Rows are 1-based and count from the scroll top under origin mode, with a floor of 1. For
    // example, y 2 with scroll top 5 gives 2 + 1 - 5 = -2, which becomes 1.
    auto row = [&] { return std::max(buf.y() + 1 - (originMode ? buf.scrollTop() : 0), 1); };
    if (collect.empty()) {
        if (pars[0] == 5) {
            sendResponse(csi() + "0n");
        } else if (pars[0] == 6) {
            // In this plain report the column is made relative to the left margin whenever origin
            // mode is on.
            int col = std::max(buf.x() + 1 - (originMode ? buf.marginLeft() : 0), 1);
            sendResponse(csi() + std::to_string(row()) + ";" + std::to_string(col) + "R");
        }
        return;
    }
    // Among private queries, only a single '?' intermediate is answered.
    if (!(collect.size() == 1 && collect[0] == '?')) return;
    switch (pars[0]) {
    case 6: {
        // The extended report subtracts the left margin only when both origin and margin modes are
        // set, and it appends ;1.
        int col = std::max(buf.x() + 1 - (originMode && marginMode ? buf.marginLeft() : 0), 1);
        sendResponse(csi() + "?" + std::to_string(row()) + ";" + std::to_string(col) + ";1R");
        break;
    }
    // The remaining private queries get fixed replies, and unknown ones get no reply at all.
    case 15: sendResponse(csi() + "?10n"); break;
    case 25: sendResponse(csi() + "?21n"); break;
    case 26: sendResponse(csi() + "?27;1;0;0n"); break;
    case 55: sendResponse(csi() + "?53n"); break;
    case 56: sendResponse(csi() + "?57;1n"); break;
    case 62: sendResponse(csi() + "0*{"); break;
    case 63: {
        // This reply is a DCS string, so its opener and terminator switch between C1 and ESC forms
        // the same way csi() does. The second parameter, 0 when absent, is echoed back.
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

void Terminal::cmdWindowOptions(const CsiParams& pars) {
    // Without a delegate, no window operation is answered or logged.
    if (!tdel) return;
    // The delegate gets the first chance to answer the whole request. The computed fallback is
    // sent only when the delegate returns nothing.
    auto answer = [&](const std::string& fallback) {
        if (auto bytes = tdel->windowCommand(*this, pars))
            sendResponse(ByteSpan(*bytes));
        else
            sendResponse(fallback);
    };
    // Returns the cell size as width then height, falling back to 10x16 pixels when the delegate
    // reports none.
    auto cellSize = [&] {
        auto size = tdel->cellSizeInPixels(*this);
        return size ? *size : std::pair<int, int>{10, 16};
    };
    const int n = pars.size();
    switch (pars[0]) {
    // Reports the text-area pixel size as height then width. For example, 24 rows and 80 columns
    // of 10x16 cells reply 4;384;800.
    case 14:
        if (n == 1 || (n == 2 && pars[1] == 2)) {
            auto [w, h] = cellSize();
            answer(csi() + "4;" + std::to_string(h * rows) + ";" + std::to_string(w * cols) + "t");
            return;
        }
        break;
    case 15:
        if (n == 1) {
            auto [w, h] = cellSize();
            answer(csi() + "5;" + std::to_string(h * rows) + ";" + std::to_string(w * cols) + "t");
            return;
        }
        break;
    // Code 16 reports a single cell as height;width and falls back to 16;10 directly.
    case 16:
        if (n == 1) {
            auto size = tdel->cellSizeInPixels(*this);
            answer(csi() + "6;" +
                   (size ? std::to_string(size->second) + ";" + std::to_string(size->first) : "16;10") + "t");
            return;
        }
        break;
    case 18:
        if (n == 1) {
            answer(csi() + "8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t");
            return;
        }
        break;
    // Codes 18 and 19 both report rows;cols and differ only in the reply code.
    case 19:
        if (n == 1) {
            answer(csi() + "9;" + std::to_string(rows) + ";" + std::to_string(cols) + "t");
            return;
        }
        break;
    case 20:
        if (n == 1) {
            // Codes 20 and 21 reply with a fixed OSC string holding L or l, without consulting the
            // delegate.
            sendResponse(cc.send8bit ? "\x9dL\x9c" : "\x1b]L\x1b\\");
            return;
        }
        break;
    case 21:
        if (n == 1) {
            sendResponse(cc.send8bit ? "\x9dl\x9c" : "\x1b]l\x1b\\");
            return;
        }
        break;
    default:
        // Other codes from 1 to 10 go to the delegate, and its reply is discarded.
        if (pars[0] >= 1 && pars[0] <= 10) {
            (void)tdel->windowCommand(*this, pars);
            return;
        }
        break;
    }
    // Anything not answered above is logged, including known codes that arrived with extra
    // parameters.
    std::string list;
    for (int i = 0; i < n; ++i)
        list += (i ? ", " : "") + std::to_string(pars[i]);
    log("Unhandled Window command: [" + list + "]");
}

} // namespace grelmark
