// Character rendition (SGR), the mode table and the mode requests.

#include "Grelmark/Core/Strings/LogText.h"
#include "Grelmark/Core/Terminal/Terminal.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace grelmark {

namespace {

// Parameters are never negative; larger values saturate.
inline uint8_t component(int64_t v) {
    // Clamps instead of wrapping: 300 gives 255, while 200 passes through unchanged.
    return v > 255 ? uint8_t(255) : uint8_t(v);
}

// An extended colour after 38/48/58 starting at parameter `s`; `used` is the
// number of parameters it consumed.
std::optional<AttrColor> parseExtendedColor(const CsiParams& pars, int s, int& used) {
    const int n = pars.size();
    // Starting at 1 means a missing or malformed colour still consumes one parameter, so the
    // caller always steps past the selector it tried to read.
    used = 1;
    if (s >= n) return std::nullopt;
    // Colon form: the colour is the run of sub-parameters that starts at `s`. The selector counts
    // as the first member of the run, and `g` ends up as the run's length.
    if (pars.isSubParameter(s)) {
        int g = 1;
        while (s + g < n && pars.isSubParameter(s + g))
            ++g;
        // The whole colon group is consumed even when it turns out not to be a colour, so its
        // numbers are never read as separate SGR attributes.
        used = g;
        if (pars[s] == 5) {
            // Handles 38:5:N, which needs the selector plus at least one index.
            if (g >= 2) return AttrColor::ansi256(component(pars[s + 1]));
            return std::nullopt;
        }
        if (pars[s] == 2) {
            // Handles 38:2:CS:R:G:B, where the value after the 2 is a colour-space slot that is
            // skipped. For example, values 38,2,1,10,20,30 with s=1 give g=5 and the colour
            // (10,20,30).
            if (g >= 5)
                return AttrColor::trueColor(component(pars[s + 2]), component(pars[s + 3]),
                                            component(pars[s + 4]));
            // Handles the short 38:2:R:G:B form with no colour-space slot. Exactly four members
            // are needed; three or fewer give no colour.
            if (g == 4)
                return AttrColor::trueColor(component(pars[s + 1]), component(pars[s + 2]),
                                            component(pars[s + 3]));
        }
        return std::nullopt;
    }
    // Semicolon form: 38;5;N consumes two parameters, the 5 and N.
    if (pars[s] == 5) {
        if (s + 1 >= n) return std::nullopt;
        used = 2;
        return AttrColor::ansi256(component(pars[s + 1]));
    }
    if (pars[s] == 2) {
        // The semicolon form 38;2;R;G;B has no colour-space slot and needs three values after the
        // 2. When they are missing, `used` stays 1.
        if (s + 3 >= n) return std::nullopt;
        used = 4;
        return AttrColor::trueColor(component(pars[s + 1]), component(pars[s + 2]), component(pars[s + 3]));
    }
    return std::nullopt;
}

// SGR 0: every rendition to its default; protection is not a rendition.
// (A test and a branch: cheaper than carrying the bit over.)
inline void resetRendition(Attribute& attr) {
    // The protection bit is the only field that survives. Every other rendition field returns to
    // the default Attribute.
    if (attr.isProtected) [[unlikely]] {
        attr = Attribute{};
        attr.isProtected = true;
    } else {
        attr = Attribute{};
    }
}

// A palette colour as the four bytes of an AttrColor, built in a register
// and stored at once.
constexpr uint32_t paletteColorBits(uint8_t index) {
    // The index goes into the second byte, and the low byte (the kind) stays zero. For example,
    // 0x5a becomes 0x5a00.
    return uint32_t(index) << 8;
}
// On little-endian targets, this checks at compile time that the hand-built bits equal a real
// palette AttrColor. storePaletteColor relies on that equality.
static_assert(std::endian::native != std::endian::little ||
                  std::bit_cast<uint32_t>(AttrColor::ansi256(0x5a)) == paletteColorBits(0x5a),
              "a palette colour is its kind byte (0) and its index");

inline void storePaletteColor(AttrColor& target, uint8_t index) {
    // Only little-endian targets take the bit_cast path, which the static_assert above verifies.
    // Other targets construct the colour normally.
    if constexpr (std::endian::native == std::endian::little) {
        target = std::bit_cast<AttrColor>(paletteColorBits(index));
    } else {
        target = AttrColor::ansi256(index);
    }
}

} // namespace

void Terminal::logUnknownSgr(int64_t p) const {
    log("Unknown SGR attribute: " + std::to_string(p));
}

void Terminal::cmdCsiM(const CsiParams& pars) {
    // The forms colourful output repeats per cell are applied by a loop that
    // calls nothing (and so keeps everything in registers); the first other
    // parameter hands the rest of the sequence to the full loop.
    Attribute& attr = curAttr;
    // Reads the raw value array so the fast loop does no per-parameter bounds or separator
    // bookkeeping except where checked explicitly.
    const int n = pars.size();
    const int64_t* const v = pars.values().data();
    for (int i = 0; i < n; ++i) {
        const int64_t p = v[i];
        // Only the semicolon form 38;5;N or 48;5;N qualifies. Colon forms, 58 and the truecolor
        // forms fall to applySgr, which parses sub-parameters.
        if ((p == 38 || p == 48) && i + 2 < n && v[i + 1] == 5 && pars.separatorBefore(i + 1) == ';') {
            // One 4-byte store instead of one per field.
            storePaletteColor(p == 38 ? attr.fg : attr.bg, component(v[i + 2]));
            // Skips the 5 and N; the loop's ++i then moves to the next attribute.
            i += 2;
        } else if (p == 0 && !attr.isProtected) {
            // (A protected pen goes the full way, which keeps the protection.)
            attr = Attribute{};
        } else if (p == 1) {
            // Bold is only added here. Clearing it needs 22, which goes through applySgr.
            attr.style |= CharacterStyle::bold;
        } else if (uint64_t(p - 30) <= 7) {
            // One unsigned compare covers 30..37. Anything below 30 wraps to a huge value: for
            // example, p=29 gives 2^64-1 and fails, while p=37 gives 7 and passes.
            storePaletteColor(attr.fg, uint8_t(p - 30));
        } else {
            // applySgr starts at the current parameter, so nothing is applied twice or skipped.
            applySgr(pars, i);
            // Returning matters here: applySgr has already handled every parameter through the
            // end, so resuming this loop would apply the tail a second time.
            return;
        }
    }
}

// Every SGR parameter from index `from` on.
void Terminal::applySgr(const CsiParams& pars, int from) {
    // Nothing reads the rendition while it is being built, so it is built in
    // place: copying the attribute in and out costs more than the common
    // sequences themselves.
    Attribute& attr = curAttr;
    // Unlike cmdCsiM, this path checks sub-parameters and separators through CsiParams, so colon
    // forms are understood.
    const int n = pars.size();
    const int64_t* const v = pars.values().data();
    for (int i = from; i < n; ++i) {
        const int64_t p = v[i];
        switch (p) {
        case 0: resetRendition(attr); break;
        case 1: attr.style |= CharacterStyle::bold; break;
        case 2: attr.style |= CharacterStyle::dim; break;
        case 3: attr.style |= CharacterStyle::italic; break;
        case 4:
            attr.style |= CharacterStyle::underline;
            attr.underlineStyle = UnderlineStyle::single;
            // A colon sub-parameter after 4 picks the underline style. A plain ;-separated
            // parameter that follows is a separate attribute instead.
            if (i + 1 < n && pars.isSubParameter(i + 1)) {
                // The pre-increment consumes the sub-parameter. Values 1 and unknown values keep
                // the single underline set just above.
                switch (pars[++i]) {
                // 4:0 undoes the underline that case 4 has just turned on, which makes it
                // equivalent to 24.
                case 0:
                    attr.style &= ~CharacterStyle::underline;
                    attr.underlineStyle = UnderlineStyle::none;
                    break;
                case 2: attr.underlineStyle = UnderlineStyle::double_; break;
                case 3: attr.underlineStyle = UnderlineStyle::curly; break;
                case 4: attr.underlineStyle = UnderlineStyle::dotted; break;
                case 5: attr.underlineStyle = UnderlineStyle::dashed; break;
                default: break;
                }
            }
            break;
        case 5: attr.style |= CharacterStyle::blink; break;
        case 7: attr.style |= CharacterStyle::inverse; break;
        case 8: attr.style |= CharacterStyle::invisible; break;
        case 9: attr.style |= CharacterStyle::crossedOut; break;
        case 21:
            attr.style |= CharacterStyle::underline;
            attr.underlineStyle = UnderlineStyle::double_;
            break;
        // Both bold and dim are cleared by the same code, so 22 cannot clear one while keeping the
        // other.
        case 22: attr.style &= ~(CharacterStyle::bold | CharacterStyle::dim); break;
        case 23: attr.style &= ~CharacterStyle::italic; break;
        case 24:
            attr.style &= ~CharacterStyle::underline;
            attr.underlineStyle = UnderlineStyle::none;
            break;
        case 25: attr.style &= ~CharacterStyle::blink; break;
        case 27: attr.style &= ~CharacterStyle::inverse; break;
        case 28: attr.style &= ~CharacterStyle::invisible; break;
        case 29: attr.style &= ~CharacterStyle::crossedOut; break;
        case 30:
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
        case 36:
        // Maps 30..37 to palette entries 0..7.
        case 37: attr.fg = AttrColor::ansi256(uint8_t(p - 30)); break;
        case 40:
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47: attr.bg = AttrColor::ansi256(uint8_t(p - 40)); break;
        case 90:
        case 91:
        case 92:
        case 93:
        case 94:
        case 95:
        case 96:
        // Bright foregrounds land on palette 8..15. For example, 93 gives 93-90+8 = 11.
        case 97: attr.fg = AttrColor::ansi256(uint8_t(p - 90 + 8)); break;
        case 100:
        case 101:
        case 102:
        case 103:
        case 104:
        case 105:
        case 106:
        // Bright backgrounds land on palette 8..15 in the same way. For example, 104 gives 12.
        case 107: attr.bg = AttrColor::ansi256(uint8_t(p - 100 + 8)); break;
        case 38:
        case 48:
        case 58: {
            std::optional<AttrColor> color;
            // The `!isSubParameter` check keeps 38:5:N out of this path, so colon forms always go
            // through parseExtendedColor's group handling.
            if (i + 2 < n && pars[i + 1] == 5 && !pars.isSubParameter(i + 1)) {
                // 38;5;N, by far the most common form.
                color = AttrColor::ansi256(component(pars[i + 2]));
                i += 2;
            } else {
                int used = 1;
                // Parsing starts at the parameter after the selector (38, 48 or 58).
                color = parseExtendedColor(pars, i + 1, used);
                // Advances past what was consumed; the loop's ++i then steps beyond it. For
                // example, 48;2;1;2;3 with i at 48 gives used=4, so i lands on the 3 and the next
                // iteration reads the following attribute.
                i += std::max(used, 1);
            }
            // A colour that fails to parse leaves the target unchanged, but its parameters are
            // still skipped.
            if (color) {
                if (p == 38)
                    attr.fg = *color;
                else if (p == 48)
                    attr.bg = *color;
                else
                    attr.underlineColor = *color;
            }
            break;
        }
        case 39: attr.fg = AttrColor::defaultColor(); break;
        case 49: attr.bg = AttrColor::defaultColor(); break;
        // The underline colour is optional. Resetting it means no explicit underline colour is
        // set, rather than the default colour that 39 and 49 store.
        case 59: attr.underlineColor.reset(); break;
        // Unlisted values, such as 6 or 26, are only logged, and the loop continues with the next
        // parameter.
        default: logUnknownSgr(p); break;
        }
    }
}

// ---- Modes ----

const ModeRow* findMode(std::span<const ModeRow> table, ModeKind kind, int64_t number) {
    // Rows compare lexicographically by (kind, number). This matches the order that the
    // static_assert in modes() enforces, which binary search requires.
    auto before = [](const ModeRow& row, std::pair<ModeKind, int64_t> key) {
        return std::pair<ModeKind, int64_t>(row.kind, row.number) < key;
    };
    // The search is logarithmic in the table size. It is valid only because the table is sorted by
    // the same key.
    auto it = std::lower_bound(table.begin(), table.end(), std::pair(kind, number), before);
    // Returns null when no row has exactly this kind and number, including when the number falls
    // between two rows.
    if (it == table.end() || it->kind != kind || it->number != number) return nullptr;
    return &*it;
}

namespace {

constexpr ModeReport flag(bool on) {
    return on ? ModeReport::set : ModeReport::reset;
}

// Kinds may only stay the same or grow, and numbers must strictly rise within a kind. This rejects
// both unsorted rows and duplicate rows.
constexpr bool ordered(std::span<const ModeRow> table) {
    for (size_t i = 1; i < table.size(); ++i) {
        if (table[i - 1].kind > table[i].kind) return false;
        if (table[i - 1].kind == table[i].kind && table[i - 1].number >= table[i].number) return false;
    }
    return true;
}

} // namespace

// The rows are defined inside a member so that they may reach private state.
std::span<const ModeRow> Terminal::modes() {
    using T = Terminal;
    using R = ModeReport;
    // Each row holds a number, a kind, a set action, a reset action and a report function, in that
    // order.
    constexpr ModeKind ansi = ModeKind::ansi;
    constexpr ModeKind dec = ModeKind::dec;
    // Known modes that do nothing here, and fixed answers.
    constexpr auto nothing = [](T&) {};
    constexpr auto alwaysSet = [](const T&) { return R::set; };
    constexpr auto alwaysReset = [](const T&) { return R::reset; };
    constexpr auto permanentlyReset = [](const T&) { return R::permanentlyReset; };
    // Only mode 63 uses this. Its set is accepted silently, yet the report matches that of a mode
    // absent from the table.
    constexpr auto unknown = [](const T&) { return R::notRecognized; };
    // A null setter marks a direction as unsupported. Mode 63, for example, accepts set but logs
    // on reset.
    constexpr void (*none)(T&) = nullptr;

    // Static storage with constexpr, so the table is built once and every lookup returns a span
    // into the same array.
    static constexpr ModeRow table[] = {
        // ---- ANSI modes ----
        {1, ansi, none, none, permanentlyReset}, // GATM
        {2, ansi, [](T& t) { t.setRecorded(RecordedMode::keyboardAction, true); },
         [](T& t) { t.setRecorded(RecordedMode::keyboardAction, false); },
         [](const T& t) { return flag(t.recorded(RecordedMode::keyboardAction)); }}, // KAM (recorded only)
        {3, ansi, none, none, alwaysReset},                                          // CRM
        {4, ansi, [](T& t) { t.insertMode = true; }, [](T& t) { t.insertMode = false; },
         [](const T& t) { return flag(t.insertMode); }}, // IRM
        {5, ansi, none, none, permanentlyReset},         // SRTM
        {7, ansi, none, none, permanentlyReset},         // VEM
        {10, ansi, none, none, permanentlyReset},        // HEM
        {11, ansi, none, none, permanentlyReset},        // PUM
        {12, ansi, [](T& t) { t.setRecorded(RecordedMode::noLocalEcho, true); },
         [](T& t) { t.setRecorded(RecordedMode::noLocalEcho, false); },
         [](const T& t) { return flag(t.recorded(RecordedMode::noLocalEcho)); }}, // SRM (recorded only)
        {13, ansi, none, none, permanentlyReset},                                 // FEAM
        {14, ansi, none, none, permanentlyReset},                                 // FETM
        {15, ansi, none, none, permanentlyReset},                                 // MATM
        {16, ansi, none, none, permanentlyReset},                                 // TTM
        {17, ansi, none, none, permanentlyReset},                                 // SATM
        {18, ansi, none, none, permanentlyReset},                                 // TSM
        {19, ansi, none, none, permanentlyReset},                                 // EBM
        {20, ansi, [](T& t) { t.lineFeedMode = true; }, [](T& t) { t.lineFeedMode = false; },
         [](const T& t) { return flag(t.lineFeedMode); }}, // LNM

        // ---- DEC private modes ----
        {1, dec, [](T& t) { t.applicationCursor = true; }, [](T& t) { t.applicationCursor = false; },
         [](const T& t) { return flag(t.applicationCursor); }}, // DECCKM
        {2, dec,
         [](T& t) {
             // DECSET 2 clears the designated character sets and the active charset pointer. Its
             // reset is null, so DECRST 2 is logged as unhandled, while its report is always set.
             t.gCharsets = {};
             t.charset = nullptr;
         },
         none, alwaysSet}, // DECANM
        {3, dec,
         [](T& t) {
             // DECCOLM resizes only while mode 40 is on. Otherwise set and reset do nothing, and
             // the report still follows the real column count.
             if (t.allow80To132) t.switchColumns(132, false);
         },
         [](T& t) {
             if (t.allow80To132) t.switchColumns(80, true);
         },
         [](const T& t) { return flag(t.cols == 132); }}, // DECCOLM
        {4, dec, [](T& t) { t.smoothScroll = true; }, [](T& t) { t.smoothScroll = false; },
         [](const T& t) { return flag(t.smoothScroll); }}, // DECSCLM
        {5, dec, [](T& t) { t.setReverseVideo(true); }, [](T& t) { t.setReverseVideo(false); },
         [](const T& t) { return flag(t.reverseVideo); }}, // DECSCNM
        {6, dec, [](T& t) { t.originMode = true; }, [](T& t) { t.originMode = false; },
         [](const T& t) { return flag(t.originMode); }}, // DECOM
        {7, dec, [](T& t) { t.wraparound = true; }, [](T& t) { t.wraparound = false; },
         [](const T& t) { return flag(t.wraparound); }}, // DECAWM
        {8, dec, none, none, alwaysSet},                 // DECARM
        {9, dec, [](T& t) { t.setMouseReportingMode(9, true); },
         [](T& t) { t.setMouseReportingMode(9, false); },
         [](const T& t) { return ModeReport(t.mouseReporting().decModeState(9)); }}, // X10 mouse
        {10, dec, none, none, permanentlyReset},                                     // show toolbar
        {12, dec, [](T& t) { t.cursorBlink = true; }, [](T& t) { t.cursorBlink = false; },
         [](const T& t) { return flag(t.cursorBlink); }}, // cursor blink
        {13, dec, none, none, alwaysReset},               // cursor blink (menu)
        {14, dec, none, none, alwaysReset},               // cursor blink XOR
        {18, dec, [](T& t) { t.setRecorded(RecordedMode::printFormFeed, true); },
         [](T& t) { t.setRecorded(RecordedMode::printFormFeed, false); },
         [](const T& t) { return flag(t.recorded(RecordedMode::printFormFeed)); }}, // DECPFF (recorded only)
        {19, dec, [](T& t) { t.setRecorded(RecordedMode::printFullScreen, true); },
         [](T& t) { t.setRecorded(RecordedMode::printFullScreen, false); },
         [](const T& t) {
             // As with the other recorded-only rows, the flag is stored by setRecorded and read
             // back for reports. Nothing in this file acts on it.
             return flag(t.recorded(RecordedMode::printFullScreen));
         }}, // DECPEX (recorded only)
        {25, dec, [](T& t) { t.showCursor(); }, [](T& t) { t.hideCursor(); },
         [](const T& t) { return flag(!t.cursorHidden); }}, // DECTCEM
        {30, dec, none, none, alwaysReset},                 // scrollbar
        {35, dec, [](T& t) { t.setRecorded(RecordedMode::hebrewKeyboard, true); },
         [](T& t) { t.setRecorded(RecordedMode::hebrewKeyboard, false); },
         [](const T& t) {
             return flag(t.recorded(RecordedMode::hebrewKeyboard));
         }}, // DECHEBM (recorded only)
        {40, dec, [](T& t) { t.allow80To132 = true; }, [](T& t) { t.allow80To132 = false; },
         [](const T& t) { return flag(t.allow80To132); }}, // allow 80/132
        {41, dec, [](T& t) { t.setRecorded(RecordedMode::tabAfterWrap, true); },
         [](T& t) { t.setRecorded(RecordedMode::tabAfterWrap, false); },
         [](const T& t) {
             return flag(t.recorded(RecordedMode::tabAfterWrap));
         }}, // tab after a pending wrap wraps
        {42, dec, [](T& t) { t.setRecorded(RecordedMode::nationalCharsets, true); },
         [](T& t) { t.setRecorded(RecordedMode::nationalCharsets, false); },
         [](const T& t) {
             return flag(t.recorded(RecordedMode::nationalCharsets));
         }},                                     // DECNRCM (recorded only)
        {44, dec, none, none, permanentlyReset}, // margin bell
        {45, dec,
         [](T& t) {
             // Reverse wraparound turns on only while DECAWM (7) is on; otherwise DECSET 45 is a
             // silent no-op. Resetting 7 does not clear 45.
             if (t.wraparound) t.reverseWraparound = true;
         },
         [](T& t) { t.reverseWraparound = false; }, [](const T& t) { return flag(t.reverseWraparound); }},
        // reverse wraparound
        {46, dec, none, none, permanentlyReset}, // logging
        {47, dec,
         [](T& t) {
             // Mode 47 enters the alternate buffer without saving the cursor; its exit passes
             // false, unlike 1047.
             t.activateAltBuffer(std::nullopt);
             // Every buffer switch ends in switchEpilogue, so the whole screen is redrawn, the
             // cursor is shown and the delegate is told.
             t.switchEpilogue();
         },
         [](T& t) {
             t.activateNormalBuffer(false);
             t.switchEpilogue();
         },
         [](const T& t) { return flag(t.isCurrentBufferAlternate()); }}, // alternate screen
        {60, dec, none, none, permanentlyReset},                         // DECHCCM
        {63, dec, nothing, none, unknown},                               // DECRLM
        {66, dec, [](T& t) { t.applicationKeypad = true; }, [](T& t) { t.applicationKeypad = false; },
         [](const T& t) { return flag(t.applicationKeypad); }}, // DECNKM
        {67, dec, [](T& t) { t.setRecorded(RecordedMode::backarrowSendsBackspace, true); },
         [](T& t) { t.setRecorded(RecordedMode::backarrowSendsBackspace, false); },
         [](const T& t) {
             return flag(t.recorded(RecordedMode::backarrowSendsBackspace));
         }}, // DECBKM (recorded only)
        {69, dec,
         [](T& t) {
             // Left/right margins came with the VT400 level.
             if (t.conformance >= TerminalConformance::vt400) t.marginMode = true;
         },
         [](T& t) { t.marginMode = false; }, [](const T& t) { return flag(t.marginMode); }}, // DECLRMM
        {80, dec, none, none, permanentlyReset},                                             // DECSDM
        {95, dec, [](T& t) { t.setRecorded(RecordedMode::keepScreenOnColumnChange, true); },
         [](T& t) { t.setRecorded(RecordedMode::keepScreenOnColumnChange, false); },
         [](const T& t) { return flag(t.recorded(RecordedMode::keepScreenOnColumnChange)); }}, // DECNCSM
        {1000, dec, [](T& t) { t.setMouseReportingMode(1000, true); },
         [](T& t) { t.setMouseReportingMode(1000, false); },
         [](const T& t) {
             // The mouse-reporting state is cast straight to ModeReport, so its numeric values
             // must match ModeReport's.
             return ModeReport(t.mouseReporting().decModeState(1000));
         }},                                  // button press and release
        {1001, dec, none, none, alwaysReset}, // highlight tracking
        {1002, dec, [](T& t) { t.setMouseReportingMode(1002, true); },
         [](T& t) { t.setMouseReportingMode(1002, false); },
         [](const T& t) { return ModeReport(t.mouseReporting().decModeState(1002)); }}, // button motion
        {1003, dec, [](T& t) { t.setMouseReportingMode(1003, true); },
         [](T& t) { t.setMouseReportingMode(1003, false); },
         [](const T& t) { return ModeReport(t.mouseReporting().decModeState(1003)); }}, // any motion
        {1004, dec, [](T& t) { t.sendFocus = true; }, [](T& t) { t.sendFocus = false; },
         [](const T& t) { return flag(t.sendFocus); }}, // focus events
        {1005, dec, [](T& t) { t.setMouseReportingMode(1005, true); },
         [](T& t) { t.setMouseReportingMode(1005, false); },
         [](const T& t) { return ModeReport(t.mouseReporting().decModeState(1005)); }}, // UTF-8 mouse
        {1006, dec, [](T& t) { t.setMouseReportingMode(1006, true); },
         [](T& t) { t.setMouseReportingMode(1006, false); },
         [](const T& t) { return ModeReport(t.mouseReporting().decModeState(1006)); }}, // SGR mouse
        {1007, dec, [](T& t) { t.setMouseReportingMode(1007, true); },
         [](T& t) { t.setMouseReportingMode(1007, false); },
         [](const T& t) { return ModeReport(t.mouseReporting().decModeState(1007)); }}, // alternate scroll
        {1015, dec, [](T& t) { t.setMouseReportingMode(1015, true); },
         [](T& t) { t.setMouseReportingMode(1015, false); },
         [](const T& t) { return ModeReport(t.mouseReporting().decModeState(1015)); }}, // urxvt mouse
        {1016, dec, [](T& t) { t.setMouseReportingMode(1016, true); },
         [](T& t) { t.setMouseReportingMode(1016, false); },
         [](const T& t) { return ModeReport(t.mouseReporting().decModeState(1016)); }}, // SGR pixels
        {1034, dec, nothing, nothing, permanentlyReset},                                // meta key
        {1047, dec,
         [](T& t) {
             // Entry is identical to mode 47. Only the exit path differs.
             t.activateAltBuffer(std::nullopt);
             t.switchEpilogue();
         },
         [](T& t) {
             t.activateNormalBuffer(true);
             t.switchEpilogue();
         },
         [](const T& t) { return flag(t.isCurrentBufferAlternate()); }}, // alternate screen, cleared on exit
        // Saving is an act, not a state: the mode always reads as reset.
        {1048, dec, [](T& t) { t.cmdSaveCursor(); }, [](T& t) { t.cmdRestoreCursor(); }, alwaysReset},
        {1049, dec,
         [](T& t) {
             // The cursor is saved before switching, so the saved position is the one on the
             // normal screen.
             t.cmdSaveCursor();
             t.activateAltBuffer(std::nullopt);
             t.switchEpilogue();
         },
         [](T& t) {
             // The normal buffer comes back before the restore, so the restored cursor lands on
             // the normal screen. Swapping these two calls would restore onto the alternate
             // screen.
             t.activateNormalBuffer(true);
             t.cmdRestoreCursor();
             t.switchEpilogue();
         },
         [](const T& t) { return flag(t.isCurrentBufferAlternate()); }}, // alternate screen with saved cursor
        {2004, dec, [](T& t) { t.bracketedPasteMode = true; }, [](T& t) { t.bracketedPasteMode = false; },
         [](const T& t) { return flag(t.bracketedPasteMode); }}, // bracketed paste
        {2026, dec,
         [](T& t) {
             // Already active: only the timeout restarts.
             if (t.synchronizedOutputActive)
                 t.beginSynchronizedOutputQuietly();
             else
                 t.beginSynchronizedOutput();
         },
         [](T& t) { t.endSynchronizedOutput(); },
         [](const T& t) { return flag(t.synchronizedOutputActive); }}, // synchronized output
    };
    // Checked at compile time: an unsorted or duplicate row stops the build instead of silently
    // breaking findMode.
    static_assert(ordered(table), "mode rows are ordered by kind and number, each once");
    return table;
}

ModeReport Terminal::modeReport(ModeKind kind, int64_t number) const {
    const ModeRow* row = findMode(modes(), kind, number);
    // A number absent from the table reports notRecognized, the same answer the `unknown` row
    // gives.
    return row ? row->report(*this) : ModeReport::notRecognized;
}

void Terminal::cmdSetMode(const CsiParams& pars) {
    // Each parameter is looked up separately, so CSI 4;20 h sets both IRM and LNM.
    for (int64_t mode : pars.values()) {
        const ModeRow* row = findMode(modes(), ModeKind::ansi, mode);
        // Both a missing row and a row with a null setter are logged.
        if (row && row->set)
            row->set(*this);
        else
            log("Unhandled verbatim setMode with " + std::to_string(mode) + " and []");
    }
}

void Terminal::cmdResetMode(const CsiParams& pars) {
    for (int64_t mode : pars.values()) {
        const ModeRow* row = findMode(modes(), ModeKind::ansi, mode);
        // Unlike the other three handlers, ANSI reset ignores unknown or unsupported modes without
        // logging.
        if (row && row->reset) row->reset(*this);
    }
}

void Terminal::cmdSetDecMode(const CsiParams& pars) {
    for (int64_t mode : pars.values()) {
        // The same lookup as the ANSI path, but only rows of kind dec are searched.
        const ModeRow* row = findMode(modes(), ModeKind::dec, mode);
        if (row && row->set)
            row->set(*this);
        else
            log("Unhandled DEC Private Mode Set (DECSET) with " + std::to_string(mode));
    }
}

void Terminal::cmdResetDecMode(const CsiParams& pars) {
    for (int64_t mode : pars.values()) {
        const ModeRow* row = findMode(modes(), ModeKind::dec, mode);
        if (row && row->reset)
            row->reset(*this);
        else
            log("Unhandled DEC Private Mode Reset (DECRST) with " + std::to_string(mode));
    }
}

void Terminal::switchEpilogue() {
    // Redraws every screen row, from 0 to rows-1.
    refresh(0, rows - 1);
    // Shows the cursor even if DECTCEM (25) had hidden it before the switch.
    showCursor();
    if (delegate_) delegate_->bufferActivated(*this);
}

// ---- Mode reports (DECRQM) ----

void Terminal::cmdRequestAnsiMode(const CsiParams& pars) {
    // Mode requests came with the VT300 level.
    if (conformance < TerminalConformance::vt300) return;
    // Only the first parameter is answered. The reply has the form CSI mode;report$y.
    const int64_t mode = pars[0];
    sendResponse(csi() + std::to_string(mode) + ";" + std::to_string(int(modeReport(ModeKind::ansi, mode))) +
                 "$y");
}

void Terminal::cmdRequestDecMode(const CsiParams& pars) {
    // Uses the same VT300 gate as the ANSI request. The reply adds "?" after CSI to mark a DEC
    // mode.
    if (conformance < TerminalConformance::vt300) return;
    const int64_t mode = pars[0];
    sendResponse(csi() + "?" + std::to_string(mode) + ";" +
                 std::to_string(int(modeReport(ModeKind::dec, mode))) + "$y");
}

} // namespace grelmark

namespace grelmark {

// ---- Saving and restoring DEC private modes (XTSAVE, XTRESTORE) ----

void Terminal::cmdSaveDecModes(const CsiParams& pars) {
    for (int64_t mode : pars.values()) {
        const ModeRow* row = findMode(modes(), ModeKind::dec, mode);
        // Only modes that can be both set and reset are saved, since restoring calls one of the
        // two.
        if (!row || !row->set || !row->reset) continue;
        const ModeReport report = row->report(*this);
        // Permanent and not-recognized answers are skipped, so only a plain on/off state is kept.
        if (report != ModeReport::set && report != ModeReport::reset) continue;
        // There is one entry per mode number: a repeated save overwrites the stored state instead
        // of adding a second entry.
        auto it = std::find_if(savedDecModes.begin(), savedDecModes.end(),
                               [&](const auto& entry) { return entry.first == row->number; });
        // The new-entry branch is capped at the table's row count, ANSI rows included, which
        // bounds the list's length.
        if (it != savedDecModes.end())
            it->second = report == ModeReport::set;
        else if (savedDecModes.size() < modes().size())
            savedDecModes.emplace_back(row->number, report == ModeReport::set);
    }
}

void Terminal::cmdRestoreDecModes(const CsiParams& pars) {
    // Entries are not removed by a restore, so the same saved state can be restored more than
    // once.
    for (int64_t mode : pars.values()) {
        auto it = std::find_if(savedDecModes.begin(), savedDecModes.end(),
                               [&](const auto& entry) { return entry.first == mode; });
        // A mode that was never saved is left as it is.
        if (it == savedDecModes.end()) continue;
        const ModeRow* row = findMode(modes(), ModeKind::dec, mode);
        if (!row) continue;
        // The row must have both setters, since saving accepted only such rows.
        if (it->second)
            row->set(*this);
        else
            row->reset(*this);
    }
}

void Terminal::setReverseVideo(bool on) {
    // Returns early when nothing changes, which avoids a full-screen redraw.
    if (reverseVideo == on) return;
    reverseVideo = on;
    // The host draws the whole screen again with the default colours swapped.
    updateFullScreen();
}

} // namespace grelmark
