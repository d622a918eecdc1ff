#pragma once
// The emulator: owns the parser, the two screen buffers, the rendition and
// modes, the palette and the grapheme table.  Bytes go in through `feed`;
// everything the host must act on comes out through the TerminalDelegate.
// Not thread-safe: feed it and call it from one thread.

#include "Grelmark/Core/Graphics/KittyGraphicsState.h"
#include "Grelmark/Core/Input/KittyKeyboard.h"
#include "Grelmark/Core/Input/MouseReporting.h"
#include "Grelmark/Core/Parser/EscapeSequenceParser.h"
#include "Grelmark/Core/Screen/Buffer.h"
#include "Grelmark/Core/Screen/CharData.h"
#include "Grelmark/Core/Screen/Color.h"
#include "Grelmark/Core/Screen/GraphemeTable.h"
#include "Grelmark/Core/Screen/HyperlinkAtoms.h"
#include "Grelmark/Core/Terminal/Executor.h"
#include "Grelmark/Core/Terminal/ModeTable.h"
#include "Grelmark/Core/Terminal/Palette.h"
#include "Grelmark/Core/Terminal/TerminalDelegate.h"
#include "Grelmark/Core/Terminal/TerminalOptions.h"
#include "Grelmark/Core/Terminal/TitleStack.h"
#include "Grelmark/Core/Unicode/CharSets.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace grelmark {

enum class TerminalConformance : uint8_t { vt100, vt200, vt300, vt400, vt500 };

// Modes a program may set and ask about that change nothing here (the
// keyboard lock, local echo, the printer, national keyboards), and the two
// that change one small behaviour: a tab after a pending wrap wraps first,
// and DECCOLM keeps the screen.  One bit each in Terminal::recordedModes.
enum class RecordedMode : uint8_t {
    keyboardAction,           // ANSI 2 (KAM)
    noLocalEcho,              // ANSI 12 (SRM)
    printFormFeed,            // DEC 18 (DECPFF)
    printFullScreen,          // DEC 19 (DECPEX)
    hebrewKeyboard,           // DEC 35 (DECHEBM)
    tabAfterWrap,             // DEC 41
    nationalCharsets,         // DEC 42 (DECNRCM)
    backarrowSendsBackspace,  // DEC 67 (DECBKM)
    keepScreenOnColumnChange, // DEC 95 (DECNCSM)
};

// How replies introduce control sequences: 8-bit C1 bytes after S8C1T
// (ESC SP G), 7-bit escapes after S7C1T (ESC SP F).
struct ReplyControls {
    bool send8bit = false;
};

// The terminal is the owner of its WriteModes (curAttr, insertMode,
// marginMode, wraparound); its buffers read them from here.
class Terminal : private ParserListener, public WriteModes {
public:
    static constexpr int MINIMUM_COLS = 2;
    static constexpr int MINIMUM_ROWS = 1;
    // Interned grapheme clusters are capped so hostile input cannot grow the
    // table without bound; a cluster longer than maxClusterLength scalars
    // stops absorbing further marks.
    static constexpr size_t maxGraphemeEntries = GraphemeTable::capacity;
    static constexpr size_t maxClusterLength = GraphemeTable::maxClusterLength;

    // `executor` runs the synchronized-output timeout; without one the
    // host ends synchronized output itself.
    explicit Terminal(TerminalDelegate* delegate, TerminalOptions options = {}, Executor* executor = nullptr);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Feeding.
    void feed(ByteSpan data);
    void feed(std::string_view text) {
        feed(ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    void feed(const std::vector<uint8_t>& bytes) { feed(ByteSpan(bytes)); }
    void registerOscHandler(int64_t code, std::function<void(ByteSpan)> handler);
    void setDelegate(TerminalDelegate* delegate) { delegate_ = delegate; }
    TerminalDelegate* delegate() const { return delegate_; }

    // Size and buffers.
    void resize(int newCols, int newRows);
    void changeHistorySize(std::optional<int> scrollback);
    void changeScrollback(std::optional<int> scrollback) { changeHistorySize(scrollback); }
    std::pair<int, int> getDims() const { return {cols, rows}; }
    std::pair<int, int> getCursorLocation() const { return {buffer->x(), buffer->y()}; }
    int getTopVisibleRow() const { return buffer->yDisp(); }
    bool isCurrentBufferAlternate() const { return buffer == altBuffer.get(); }
    Buffer& activeBuffer() { return *buffer; }
    const Buffer& activeBuffer() const { return *buffer; }
    Buffer& getNormalBuffer() { return *normalBuffer; }
    Buffer& getAltBuffer() { return *altBuffer; }

    BufferLine* getLine(int row);
    BufferLine* getScrollInvariantLine(int row);
    const CharData* getCharData(int col, int row);
    std::string getCharacter(int col, int row);
    std::string getCharacter(const CharData& cell) const;
    // The text of screen row `row` of the viewport: wide characters once,
    // empty cells as spaces, trailing spaces trimmed.
    std::string screenRowText(int row);
    // Text between two buffer positions (rows are absolute ring rows).
    std::string getText(Position start, Position end);
    std::string translateBufferLineToString(Buffer& buf, int line, int start, int end);

    void activateNormalBuffer(bool clearAlt);
    void activateAltBuffer(std::optional<Attribute> fillAttr);
    void resetNormalBuffer();

    // Dirty rows.
    // Inline: every print run and most control functions mark rows.
    void updateRange(int y, bool scrolling = false) {
        if (y < 0) return;
        if (y < refreshStart) refreshStart = y;
        if (y > refreshEnd) refreshEnd = y;
        if (!scrolling) {
            int absolute = y + buffer->yDisp();
            if (absolute < scrollInvariantRefreshStart) scrollInvariantRefreshStart = absolute;
            if (absolute > scrollInvariantRefreshEnd) scrollInvariantRefreshEnd = absolute;
        }
    }
    // updateRange for the print path, which marks the same row again and
    // again: a repeat of the last row marked (at the same view offset) is
    // already inside both ranges.
    void updateCursorRow(int y) {
        const int disp = buffer->yDisp();
        if (y == markedRow && disp == markedDisp) return;
        updateRange(y);
        markedRow = y;
        markedDisp = disp;
    }
    std::optional<std::pair<int, int>> getUpdateRange() const;
    std::optional<std::pair<int, int>> getScrollInvariantUpdateRange() const;
    void clearUpdateRange();
    void updateFullScreen();
    void refresh(int startRow, int endRow);

    // Output to the child.
    void sendResponse(ByteSpan bytes);
    void sendResponse(std::string_view text);

    // Titles, cursor, colours.
    void setTitle(std::string text);
    void setIconTitle(std::string text);
    void showCursor();
    void hideCursor();
    void setCursorStyle(CursorStyle style);
    // The 256 indexed colours (OSC 4, 104) and their defaults.
    const Palette& palette() const { return palette_; }
    void installPalette(const std::vector<Color>& colors);
    void resetAllColors();
    void setTerminalFocus(bool focused);
    void setForegroundColor(const Color& color);
    void setBackgroundColor(const Color& color);

    // Synchronized output (mode 2026).
    void beginSynchronizedOutput();
    // Re-arms the timeout of active synchronized output without telling the host.
    void beginSynchronizedOutputQuietly();
    void endSynchronizedOutput();

    void resetToInitialState();

    // Grapheme interning: the cell code of a character (one or more scalars).
    int32_t codeFor(std::u32string_view cluster);
    // The scalars a cell code stands for (a missing entry gives a space).
    std::u32string clusterFor(int32_t code) const;
    const GraphemeTable& graphemeTable() const { return graphemes; }
    // The OSC 8 payload of a cell's link atom; nothing for 0 or a free atom.
    std::optional<std::string_view> hyperlinkTarget(TinyAtomCode code) const {
        return hyperlinkAtoms.target(code);
    }
    const HyperlinkAtoms& hyperlinks() const { return hyperlinkAtoms; }

    // Read-only views of state that the control functions own.
    bool isCursorVisible() const { return !cursorHidden; }
    CursorStyle cursorStyle() const { return options.cursorStyle; }
    const std::string& title() const { return terminalTitle; }
    const std::string& iconName() const { return iconTitle; }
    // The rendition the next printed character takes.
    const Attribute& currentAttribute() const { return curAttr; }

    void log(std::string_view message) const;
    // Kept out of line so that the rendition loop needs no stack frame for it.
    [[gnu::cold, gnu::noinline]] void logUnknownSgr(int64_t p) const;

    // ---- State (public like a plain record: the view, renderer and the
    // control-function files read and change it) ----
    int cols = 80;
    int rows = 25;
    int tabStopWidth = 8;
    TerminalOptions options;

    double synchronizedOutputTimeoutSeconds = 1.0;
    bool synchronizedOutputActive = false;

    bool applicationKeypad = false;
    bool applicationCursor = false;
    KeyboardModeState keyboardModeNormal;
    KeyboardModeState keyboardModeAlt;
    bool sendFocus = false;
    bool cursorHidden = false;
    bool originMode = false;
    bool bracketedPasteMode = false;
    const CharSet* charset = nullptr;
    std::array<const CharSet*, 4> gCharsets{};
    int gcharset = 0;
    bool reverseWraparound = false;
    uint8_t gLevel = 0;
    bool cursorBlink = false;
    // DECSCNM: the host draws the screen with the default foreground and
    // background swapped; the cells and the pen do not change.
    bool reverseVideo = false;
    // The RecordedMode bits; local echo starts set (nothing is echoed).
    static constexpr uint32_t initialRecordedModes = 1u << int(RecordedMode::noLocalEcho);
    uint32_t recordedModes = initialRecordedModes;
    bool recorded(RecordedMode mode) const { return (recordedModes >> int(mode)) & 1u; }
    void setRecorded(RecordedMode mode, bool on) {
        recordedModes = on ? recordedModes | (1u << int(mode)) : recordedModes & ~(1u << int(mode));
    }
    // DECCOLM is in force: a full reset goes back to 80 columns.
    bool columnMode132 = false;
    // DECSACE: 2 when attribute changes cover rectangles, else a stream
    // (0 and 1).  Kept for DECRQSS; no operation here changes attributes by area.
    uint8_t attributeChangeExtent = 0;
    // XTSAVE: DEC private mode numbers and whether each was set.
    std::vector<std::pair<uint16_t, bool>> savedDecModes;
    // Some cell was protected since the last full reset, and by which kind
    // of protection last (SPA, against ED/EL/ECH; or DECSCA, against the
    // selective erases).  Erases only look at cells while protectionUsed.
    bool protectionUsed = false;
    bool isoProtection = false;
    bool allow80To132 = true;

    int refreshStart = INT32_MAX;
    int refreshEnd = -1;
    int scrollInvariantRefreshStart = INT32_MAX;
    int scrollInvariantRefreshEnd = -1;

    bool userScrolling = false;
    bool lineFeedMode = false;
    bool smoothScroll = false;

    ReplyControls cc;
    std::optional<std::string> hostCurrentDirectory;
    std::optional<std::string> hostCurrentDocument;
    Color foregroundColor = Color::defaultForeground;
    Color backgroundColor = Color::defaultBackground;
    std::optional<Color> cursorColor;
    bool xtermTitleSetUtf = false;
    bool xtermTitleSetHex = false;
    bool xtermTitleQueryUtf = false;
    bool xtermTitleQueryHex = false;
    TerminalConformance conformance = TerminalConformance::vt500;
    bool silentLog = true;
    std::string terminalTitle;
    std::string iconTitle;
    TitleStack terminalTitleStack;
    TitleStack terminalIconStack;

    // Mouse tracking, its encoding and the wheel on the alternate screen.
    MouseReporting& mouseReporting() { return mouseReporting_; }
    const MouseReporting& mouseReporting() const { return mouseReporting_; }
    MouseMode mouseMode() const { return mouseReporting_.mode(); }
    void setMouseMode(MouseMode mode);
    // DECSET / DECRST of a mouse mode; false when `mode` is not one.
    bool setMouseReportingMode(int64_t mode, bool on);

    // ---- Control functions used by the dispatch ----
    void scroll(bool isWrapped);
    void cmdLineFeedBasic();
    void cmdIndex();
    void reverseIndex();
    void cmdCarriageReturn();
    void cmdBackspace();
    void cmdTab();
    void cmdNextLine();
    void cmdSaveCursor();
    void cmdRestoreCursor();
    void setgLevel(uint8_t level);
    void selectCharset(uint8_t slot, uint8_t final);
    void setCursor(int col, int row);
    void restrictCursor(bool allowPastRightMargin = true);
    void cursorForward(int64_t count);
    void cursorBackward(int64_t count);
    void cmdCursorUp(const CsiParams& pars);
    void cmdCursorDown(const CsiParams& pars);
    void cmdCursorCharAbsolute(const CsiParams& pars);
    void cmdCursorPosition(const CsiParams& pars);
    void cmdLinePosAbsolute(const CsiParams& pars);
    void cmdEraseInDisplay(const CsiParams& pars);
    void cmdEraseInLine(const CsiParams& pars);
    void cmdSelectiveEraseInDisplay(const CsiParams& pars);   // DECSED
    void cmdSelectiveEraseInLine(const CsiParams& pars);      // DECSEL
    void cmdSelectCharacterProtection(const CsiParams& pars); // DECSCA
    void startProtectedArea();                                // SPA
    void endProtectedArea();                                  // EPA
    // Whether an erase keeps protected cells: the selective (DEC) erases keep
    // those DECSCA protected, the others those guarded by SPA.
    bool keepsProtectedCells(bool selective) const {
        return protectionUsed && (selective ? !isoProtection : isoProtection);
    }
    void cmdCsiM(const CsiParams& pars); // SGR
    void applySgr(const CsiParams& pars, int from);
    void cmdSetMode(const CsiParams& pars);      // SM
    void cmdResetMode(const CsiParams& pars);    // RM
    void cmdSetDecMode(const CsiParams& pars);   // DECSET
    void cmdResetDecMode(const CsiParams& pars); // DECRST
    void cmdSetScrollRegion(const CsiParams& pars);
    void cmdReset();                                          // RIS
    void cmdPrimaryDeviceAttributes(const CsiParams& pars);   // DA1
    void cmdSecondaryDeviceAttributes(const CsiParams& pars); // DA2
    void cmdDeviceStatus(const CsiParams& pars);              // DSR
    void cmdDecDeviceStatus(const CsiParams& pars);           // DECDSR
    void cmdWindowOptions(const CsiParams& pars);             // XTWINOPS
    void cmdSetLinesPerScreen(const CsiParams& pars);         // DECSNLS
    // The CSI introducer of replies (8-bit when requested).
    std::string csi() const;

    // ---- Cursor motion, tabs and margins (TerminalCommands.cpp) ----
    void cmdCharPosAbsolute(const CsiParams& pars);
    void cmdHPositionRelative(const CsiParams& pars);
    void cmdVPositionRelative(const CsiParams& pars);
    void cmdHVPosition(const CsiParams& pars);
    void cmdForwardTab(const CsiParams& pars);
    void cmdBackwardTab(const CsiParams& pars);
    void cmdTabClear(const CsiParams& pars);
    void cmdSetMargins(const CsiParams& pars);

    // ---- Editing: characters, lines, columns, scrolling (TerminalEditing.cpp) ----
    void cmdInsertChars(const CsiParams& pars);
    void cmdDeleteChars(const CsiParams& pars);
    void cmdEraseChars(const CsiParams& pars);
    void cmdInsertLines(const CsiParams& pars);
    void cmdDeleteLines(const CsiParams& pars);
    void cmdScrollUp(const CsiParams& pars);
    void cmdScrollDown(const CsiParams& pars);
    void cmdRepeatPrecedingCharacter(const CsiParams& pars);
    void cmdDeleteColumns(const CsiParams& pars);
    void cmdInsertColumns(const CsiParams& pars); // DECIC
    void columnIndex(bool back);
    void columnScroll(bool back, int at);
    void setLineRenderMode(BufferLine::RenderLineMode mode);
    void cmdScreenAlignmentPattern();

    // ---- Rectangular areas (TerminalRectangles.cpp) ----
    // 0-based inclusive screen rectangle.
    struct Rectangle {
        int top = 0, left = 0, bottom = 0, right = 0;
        friend bool operator==(const Rectangle&, const Rectangle&) = default;
    };
    // Top, left, bottom, right from parameter `start` on; none when empty.
    std::optional<Rectangle> getRectangleFromRequest(const CsiParams& pars, int start) const;
    // Every cell of `rect` becomes `cell`; wide characters cut at its edges are blanked.
    void fillRectangle(const Rectangle& rect, const CharData& cell);
    void csiCopyRectangularArea(const CsiParams& pars);           // DECCRA
    void cmdFillRectangularArea(const CsiParams& pars);           // DECFRA
    void cmdDECERA(const CsiParams& pars);                        // DECERA
    void cmdSelectiveEraseRectangularArea(const CsiParams& pars); // DECSERA
    void cmdDECRQCRA(const CsiParams& pars);                      // DECRQCRA

    // ---- Modes, resets and mode reports (TerminalModes.cpp, TerminalResets.cpp) ----
    void cmdSetCursorStyle(const CsiParams& pars); // DECSCUSR
    void cmdSoftReset(const CsiParams& pars);      // DECSTR
    // DECSTR for the host.
    void softReset();
    void cmdSetConformanceLevel(const CsiParams& pars);         // DECSCL
    void cmdRequestAnsiMode(const CsiParams& pars);             // DECRQM
    void cmdRequestDecMode(const CsiParams& pars);              // DECRQM (DEC private)
    void cmdSelectAttributeChangeExtent(const CsiParams& pars); // DECSACE
    void cmdSaveDecModes(const CsiParams& pars);                // XTSAVE
    void cmdRestoreDecModes(const CsiParams& pars);             // XTRESTORE
    void setReverseVideo(bool on);                              // DECSCNM
    // Every mode the terminal knows, ordered by kind and number.
    static std::span<const ModeRow> modes();
    // The DECRQM answer for a mode from the current state.
    ModeReport modeReport(ModeKind kind, int64_t number) const;

    // Window title stacks (CSI 22 t / CSI 23 t) keep at most this many
    // entries each; a push beyond it drops the oldest.
    static constexpr size_t maxTitleStackDepth = TitleStack::maxDepth;

    int leftLimit() const;
    // A title as CSI 20 t / CSI 21 t report it (hex in the hex query mode);
    // empty unless the host allows title reports.
    std::string reportedTitle(const std::string& title);
    // The cursor row for position reports, 1-based.
    int reportedCursorRow() const;
    // The 0-based column the cursor stands on, for position reports.
    int reportedCursorColumn() const;
    int rightLimit() const;

    // ---- Keyboard protocol (TerminalKeyboard.cpp) ----
    // The flags of the screen in force; zero means the legacy encoding.
    KittyKeyboardFlags keyboardEnhancementFlags() const;
    KeyboardModeState& keyboardMode();
    void cmdPushKeyboardFlags(const CsiParams& pars);  // CSI > u
    void cmdPopKeyboardFlags(const CsiParams& pars);   // CSI < u
    void cmdSetKeyboardFlags(const CsiParams& pars);   // CSI = u
    void cmdQueryKeyboardFlags(const CsiParams& pars); // CSI ? u

    // ---- String commands (TerminalOsc.cpp, TerminalDcs.cpp) ----
    // An OSC 8 link opened and not yet closed.  Its row counts every row the
    // buffer ever held (ring row + rows trimmed off the ring's top), so it
    // stays right while lines scroll into and out of the scrollback.
    struct HyperLinkTracking {
        int col = 0;
        int64_t row = 0;
        bool onAlternateBuffer = false;
        std::string payload;
    };
    std::optional<HyperLinkTracking> hyperLinkTracking;
    // This machine's name, set by the host: OSC 7 is taken only for file
    // URLs that name it (or localhost, or no host).
    std::string localHostName;
    // Clipboard writes larger than this (decoded) are dropped.
    static constexpr size_t maxClipboardWriteBytes = 8u << 20;

    void oscSetPaletteColors(ByteSpan data);                 // OSC 4
    void oscHostCurrentDocument(ByteSpan data);              // OSC 6
    void oscHostCurrentDirectory(ByteSpan data);             // OSC 7
    void oscHyperlink(ByteSpan data);                        // OSC 8
    bool oscProgressReport(ByteSpan data);                   // OSC 9;4, false for other OSC 9 data
    void oscDynamicColors(int64_t code, ByteSpan data);      // OSC 10, 11, 12
    void oscClipboard(ByteSpan data);                        // OSC 52
    void oscResetPaletteColors(ByteSpan data);               // OSC 104
    void oscResetDynamicColor(int64_t code);                 // OSC 110-119
    void oscSetIndexedColors(int64_t code, ByteSpan data);   // OSC 4, OSC 5
    void oscResetIndexedColors(int64_t code, ByteSpan data); // OSC 104, OSC 105
    // A colour by OSC 4 index (0-255 palette, 256-260 special); none outside.
    std::optional<Color> indexedColor(int index) const;
    // Dynamic colour 10-19 as a query reports it; none outside.
    std::optional<Color> dynamicColor(int64_t code);
    // Every colour a program changed back to the host's (RIS).
    void resetProgramColors();
    // OSC 13-19: pointer, second-screen and selection colours, kept for
    // queries; none: derived from the text colours.
    std::array<std::optional<Color>, 7> otherDynamicColors{};
    void oscNotify(ByteSpan data);                         // OSC 777
    void oscNotificationSequence(int code, ByteSpan data); // OSC 9 text, OSC 99
    void oscITermContent(ByteSpan data);                   // OSC 1337
    // ---- Pictures (TerminalGraphics.cpp) ----
    // APC G: the image protocol's commands.
    void handleKittyGraphics(ByteSpan payload);
    KittyGraphicsState& kittyGraphicsState();
    // The image store for drawing; null until the first image command.
    const KittyGraphicsState* kittyGraphics() const;
    // Every picture and image goes (full erase, resets, column switch); or
    // only the placements of one screen and the images nothing uses then.
    void clearAllKittyImages();
    void clearKittyImages(bool isAlternateBuffer);
    // OSC 1337 File= with inline=1: a picture file shown at the cursor.
    void showInlinePicture(ByteSpan file, ImageSizeRequest width, ImageSizeRequest height,
                           bool preserveAspectRatio);
    // DCS q: a sixel picture, shown at the cursor.
    std::unique_ptr<DcsHandler> sixelDcsHandler(const CsiParams& params);
    // CSI ? Pi ; Pa ; Pv S: colour registers and sixel geometry.
    void csiGraphicsAttributes(const CsiParams& pars);
    // DCS $ q: answers the status-string request `request`.
    void requestStatusString(ByteSpan request);
    // DCS + q: answers the capability request `request` (hex-coded names).
    void requestCapabilities(ByteSpan request);
    // The OSC, DCS and ST introducers of replies (8-bit when requested).
    std::string osc() const;
    std::string dcs() const;
    std::string st() const;

private:
    // Out of line, so that the dispatch switches need no stack frame of their own.
    [[gnu::cold, gnu::noinline]] void logUnknownCsi(const CsiParams& pars, ByteSpan collect,
                                                    uint8_t final) const;
    [[gnu::cold, gnu::noinline]] void logUnknownEsc(ByteSpan collect, uint8_t final) const;
    // Operations that only the dispatch names (TerminalDispatch.cpp).
    void cmdCursorForward(const CsiParams& pars);          // CUF
    void cmdCursorBackward(const CsiParams& pars);         // CUB
    void cmdCursorNextLine(const CsiParams& pars);         // CNL
    void cmdCursorPrecedingLine(const CsiParams& pars);    // CPL
    void cmdSaveCursorOrSetMargins(const CsiParams& pars); // SCOSC, DECSLRM
    void cmdRestoreCursorSco(const CsiParams& pars);       // SCORC
    void cmdSetShiftEscape(const CsiParams& pars);         // XTSHIFTESCAPE
    void cmdSetTitleModes(const CsiParams& pars);          // XTSMTITLE
    void cmdResetTitleModes(const CsiParams& pars);        // XTRMTITLE
    void cmdBackIndex();                                   // DECBI
    void cmdForwardIndex();                                // DECFI
    void cmdApplicationKeypad();                           // DECKPAM
    void cmdNormalKeypad();                                // DECKPNM
    void cmdTabSet();                                      // HTS
    void cmdStringTerminator();                            // ST
    void cmdLockingShift1();                               // LS1R
    void cmdLockingShift2();                               // LS2, LS2R
    void cmdLockingShift3();                               // LS3, LS3R
    void cmdSevenBitControls();                            // S7C1T
    void cmdEightBitControls();                            // S8C1T
    void cmdDoubleHeightTop();                             // DECDHL
    void cmdDoubleHeightBottom();                          // DECDHL
    void cmdSingleWidthLine();                             // DECSWL
    void cmdDoubleWidthLine();                             // DECDWL
    void cmdSelectDefaultCharacterSet();                   // DOCS

    // The row updateCursorRow marked last; anything that narrows the ranges
    // resets markedRow to -1.
    int markedRow = -1;
    int markedDisp = 0;
    // ParserListener
    void print(ByteSpan run) override;
    void printAscii(ByteSpan run) override;
    void printStateReset() override { pendingUtf8Length = 0; }
    void execute(uint8_t code) override;
    void escDispatch(ByteSpan collect, uint8_t final) override;
    void csiDispatch(const CsiParams& params, ByteSpan collect, uint8_t final) override;
    // Every CSI final but 'm' (kept apart so that renditions skip its stack frame).
    [[gnu::noinline]] void dispatchCsi(const CsiParams& params, ByteSpan collect, uint8_t final);
    void oscDispatch(int64_t code, ByteSpan payload) override;
    void apcDispatch(uint8_t command, ByteSpan payload) override;
    std::unique_ptr<DcsHandler> dcsHandlerFor(ByteSpan collect, const CsiParams& params,
                                              uint8_t final) override;
    void parseError(ParsingState& state) override;

    void setup(bool isReset);
    void wireBuffer(Buffer& buffer);
    // Everything but printAscii's fast path; `allAscii` when the run is
    // known to hold only ASCII.  Out of line so that printAscii's common case
    // stays a leaf.
    [[gnu::noinline]] void printGeneral(ByteSpan run, bool allAscii);
    void writeGeneral(ByteSpan run, bool allAscii);
    void printCharacter(char32_t c, int width);
    bool tryJoinLastCell(char32_t c, int width);
    // The scalars of a cell code; `scratch` holds a lone scalar.
    std::u32string_view clusterView(int32_t code, char32_t& scratch) const;
    // Screen rows `first` to `last`, in that order (either direction), become
    // empty cells on the current background, unwrapped and single width.
    void resetBufferLines(int first, int last, bool clearImages);
    void switchEpilogue();
    // CSI > Ps T / CSI > Ps t: the title modes named by the parameters off / on.
    void setTitleModes(const CsiParams& pars, bool on);
    void resetRowState(int screenRow);
    void eraseInDisplay(int64_t mode, bool keepProtected);
    void eraseInLine(int64_t mode, bool keepProtected);
    void eraseInRow(int y, int from, int to, const CharData& fill, bool keepProtected);
    // Editing helpers (TerminalEditing.cpp).
    BufferLine& screenLine(int y);
    void blankRingRow(int ringRow, const CharData& fill);
    void rotateScreenRows(int top, int bottom, int shift, const CharData& fill);
    void shiftBandRows(int top, int bottom, int shift, int left, int right, const CharData& fill);
    bool cursorOutsideMargins() const;
    // Backspace and CUB with reverse wraparound: one step left, wrapping.
    void stepBackWrapping();
    // CUB with reverse wraparound; a tab from a pending wrap (false: stay).
    [[gnu::cold, gnu::noinline]] void cursorBackwardWrapping(int64_t count);
    [[gnu::cold, gnu::noinline]] bool tabFromPendingWrap();
    // The 80/132-column switch of DECCOLM (TerminalResets.cpp).
    void switchColumns(int newCols, bool reportBefore);

    TerminalDelegate* delegate_ = nullptr;
    Executor* executor = nullptr;
    MouseReporting mouseReporting_;
    Executor::Cancellable synchronizedOutputTimeoutItem;

    std::unique_ptr<Buffer> normalBuffer;
    std::unique_ptr<Buffer> altBuffer;
    Buffer* buffer = nullptr;

    GraphemeTable graphemes;
    // Marks the grapheme codes that cells of either screen carry.
    void markGraphemesInUse(GraphemeTable::Marks& marks) const;
    // Calls visit(cell) for every cell stored on either screen, scrollback
    // included; rows not made yet hold no cells.
    template <typename Visit>
    void forEachStoredCell(Visit&& visit) const {
        for (const Buffer* buf : {normalBuffer.get(), altBuffer.get()}) {
            const CircularBufferLineList& lines = buf->lines();
            for (int row = 0; row < lines.count(); ++row) {
                const BufferLine* line = lines.made(row);
                if (!line) continue;
                const CharData* cells = line->data();
                for (int col = 0, n = line->count(); col < n; ++col)
                    visit(cells[col]);
            }
        }
    }

    // Bytes of a UTF-8 character whose continuation has not arrived yet.
    uint8_t pendingUtf8[4] = {};
    int pendingUtf8Length = 0;
    // The last written cluster ends with a joiner, so the next character may join it.
    bool lastClusterOpen = false;

    std::unique_ptr<EscapeSequenceParser> parser;

    // String commands.
    void closeHyperlink();
    void markHyperlinksInUse(HyperlinkAtoms::Marks& marks) const;
    void applyDynamicColor(int64_t code, const Color& color);
    HyperlinkAtoms hyperlinkAtoms;
    Palette palette_;
    // The image store and its link to this terminal, made on first use.
    std::shared_ptr<class TerminalGraphics> graphics_;
};

} // namespace grelmark
