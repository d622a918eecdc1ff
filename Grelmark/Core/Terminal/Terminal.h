#pragma once
// The emulator: owns the parser, the two screen buffers, the rendition and
// modes, the palette and the grapheme table.  Bytes go in through `feed`;
// everything the host must act on comes out through the TerminalDelegate.
// Not thread-safe: feed it and call it from one thread.

#include "Grelmark/Core/Input/KittyKeyboard.h"
#include "Grelmark/Core/Input/MouseReporting.h"
#include "Grelmark/Core/Parser/EscapeSequenceParser.h"
#include "Grelmark/Core/Screen/Buffer.h"
#include "Grelmark/Core/Screen/CharData.h"
#include "Grelmark/Core/Screen/Color.h"
#include "Grelmark/Core/Screen/HyperlinkAtoms.h"
#include "Grelmark/Core/Terminal/Executor.h"
#include "Grelmark/Core/Terminal/TerminalDelegate.h"
#include "Grelmark/Core/Terminal/TerminalOptions.h"
#include "Grelmark/Core/Unicode/CharSets.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace grelmark {

enum class TerminalConformance : uint8_t { vt100, vt200, vt300, vt400, vt500 };

// 8-bit C1 introducers in replies (ESC SP G / ESC SP F).
struct CC {
    bool send8bit = false;
};

class Terminal : private ParserListener {
public:
    static constexpr int MINIMUM_COLS = 2;
    static constexpr int MINIMUM_ROWS = 1;
    // Interned grapheme clusters are capped so hostile input cannot grow the
    // table without bound; a cluster longer than maxClusterLength scalars
    // stops absorbing further marks.
    static constexpr size_t maxGraphemeEntries = 1 << 16;
    static constexpr size_t maxClusterLength = 32;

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
    void setDelegate(TerminalDelegate* delegate) { tdel = delegate; }
    TerminalDelegate* delegate() const { return tdel; }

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
    bool marginMode = false;
    bool insertMode = false;
    bool wraparound = true;
    bool bracketedPasteMode = false;
    const CharSet* charset = nullptr;
    std::array<const CharSet*, 4> gCharsets{};
    int gcharset = 0;
    bool reverseWraparound = false;
    Attribute curAttr;
    uint8_t gLevel = 0;
    bool cursorBlink = false;
    bool allow80To132 = true;

    int refreshStart = INT32_MAX;
    int refreshEnd = -1;
    int scrollInvariantRefreshStart = INT32_MAX;
    int scrollInvariantRefreshEnd = -1;

    bool userScrolling = false;
    bool lineFeedMode = false;
    bool smoothScroll = false;

    std::vector<Color> installedColors;
    std::vector<Color> defaultAnsiColors;
    std::vector<Color> ansiColors;
    CC cc;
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
    std::vector<std::string> terminalTitleStack;
    std::vector<std::string> terminalIconStack;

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
    void cmdCsiM(const CsiParams& pars, ByteSpan collect = {});
    void applySgr(const CsiParams& pars, int from);
    void cmdSetMode(const CsiParams& pars, ByteSpan collect);
    void cmdResetMode(const CsiParams& pars, ByteSpan collect);
    void cmdSetScrollRegion(const CsiParams& pars, ByteSpan collect);
    void cmdReset();
    void cmdSendDeviceAttributes(const CsiParams& pars, ByteSpan collect);
    void cmdDeviceStatus(const CsiParams& pars, ByteSpan collect);
    void cmdWindowOptions(const CsiParams& pars);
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
    void cmdSetMargins(const CsiParams& pars, ByteSpan collect);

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
    // CSI ' } inserts columns; other '}' forms are only logged.
    void csiCloseBrace(const CsiParams& pars, ByteSpan collect);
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
    void csiCopyRectangularArea(const CsiParams& pars, ByteSpan collect);
    void csiX(const CsiParams& pars, ByteSpan collect);
    void csiZ(const CsiParams& pars, ByteSpan collect);
    void cmdDECERA(const CsiParams& pars);
    void csiOpenBrace(const CsiParams& pars, ByteSpan collect);
    void cmdSelectiveEraseRectangularArea(const CsiParams& pars);
    void cmdDECRQCRA(const CsiParams& pars);

    // ---- Modes, resets and mode reports (TerminalModes.cpp, TerminalResets.cpp) ----
    void cmdSetCursorStyle(const CsiParams& pars, ByteSpan collect);
    void csiPHandler(const CsiParams& pars, ByteSpan collect);
    void cmdSoftReset();
    // DECSTR for the host.
    void softReset();
    void cmdSetConformanceLevel(const CsiParams& pars);
    void cmdDecRqm(const CsiParams& pars, bool decMode);
    // The DECRQM answer for a mode: 0 unknown, 1 set, 2 reset, 4 permanently reset.
    int decModeState(int64_t mode) const;
    int ansiModeState(int64_t mode) const;

    // Window title stacks (CSI 22 t / CSI 23 t) keep at most this many
    // entries each; a push beyond it drops the oldest.
    static constexpr size_t maxTitleStackDepth = 16;

    int leftLimit() const;
    int rightLimit() const;

    // ---- Keyboard protocol (TerminalKeyboard.cpp) ----
    // The flags of the screen in force; zero means the legacy encoding.
    KittyKeyboardFlags keyboardEnhancementFlags() const;
    KeyboardModeState& keyboardMode();
    // CSI > u push, CSI < u pop, CSI = u set, CSI ? u query; false when the
    // sequence is not one of these.
    bool handleKittyKeyboardProtocol(const CsiParams& pars, ByteSpan collect);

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

    void oscSetPaletteColors(ByteSpan data);            // OSC 4
    void oscHostCurrentDocument(ByteSpan data);         // OSC 6
    void oscHostCurrentDirectory(ByteSpan data);        // OSC 7
    void oscHyperlink(ByteSpan data);                   // OSC 8
    bool oscProgressReport(ByteSpan data);              // OSC 9;4, false for other OSC 9 data
    void oscDynamicColors(int64_t code, ByteSpan data); // OSC 10, 11, 12
    void oscClipboard(ByteSpan data);                   // OSC 52
    void oscResetPaletteColors(ByteSpan data);          // OSC 104
    void oscResetDynamicColor(int64_t code);            // OSC 110, 111, 112
    void oscNotify(ByteSpan data);                      // OSC 777
    void oscITermContent(ByteSpan data);                // OSC 1337
    // APC G: the image protocol's commands (not handled yet).
    void handleKittyGraphics(ByteSpan payload);
    // DCS q: the handler for sixel pictures (none yet: the data is dropped).
    std::unique_ptr<DcsHandler> sixelDcsHandler(const CsiParams& params);
    // DCS $ q: answers the status-string request `request`.
    void requestStatusString(ByteSpan request);
    // The OSC, DCS and ST introducers of replies (8-bit when requested).
    std::string osc() const;
    std::string dcs() const;
    std::string st() const;

private:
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
    void rebuildPalette();
    void wireBuffer(Buffer& buffer);
    void printGeneral(ByteSpan run);
    // Out of line so that printAscii's common case stays a leaf.
    [[gnu::noinline]] void printAsciiAcrossRows(ByteSpan run);
    void printCharacter(char32_t c, int width);
    bool tryJoinLastCell(char32_t c, int width);
    // The scalars of a cell code; `scratch` holds a lone scalar.
    std::u32string_view clusterView(int32_t code, char32_t& scratch) const;
    // The code of `base` (the cluster of `baseCode`, 0 for none) followed by `next`.
    int32_t joinedCode(int32_t baseCode, std::u32string_view base, char32_t next);
    // Screen rows `first` to `last`, in that order (either direction), become
    // empty cells on the current background, unwrapped and single width.
    void resetBufferLines(int first, int last, bool clearImages);
    void switchEpilogue();
    // CSI > Ps T / CSI > Ps t: the title modes named by the parameters off / on.
    void setTitleModes(const CsiParams& pars, bool on);
    void resetRowState(int screenRow);
    // Editing helpers (TerminalEditing.cpp).
    BufferLine& screenLine(int y);
    void blankRingRow(int ringRow, const CharData& fill);
    void rotateScreenRows(int top, int bottom, int shift, const CharData& fill);
    void shiftBandRows(int top, int bottom, int shift, int left, int right, const CharData& fill);
    bool cursorOutsideMargins() const;
    // The 80/132-column switch of DECCOLM (TerminalResets.cpp).
    void switchColumns(int newCols, bool reportBefore);
    void pushTitle(std::vector<std::string>& stack, const std::string& title);

    TerminalDelegate* tdel = nullptr;
    Executor* executor = nullptr;
    MouseReporting mouseReporting_;
    Executor::Cancellable synchronizedOutputTimeoutItem;

    std::unique_ptr<Buffer> normalBuffer;
    std::unique_ptr<Buffer> altBuffer;
    Buffer* buffer = nullptr;

    struct ClusterHash {
        using is_transparent = void;
        size_t operator()(std::u32string_view s) const { return std::hash<std::u32string_view>{}(s); }
    };
    std::unordered_map<std::u32string, int32_t, ClusterHash, std::equal_to<>> charToIndexMap;
    std::vector<std::u32string> indexToCharMap;
    int32_t lastCharIndex = CharData::firstGraphemeCode;
    struct JoinCacheEntry {
        int32_t baseCode = 0;
        char32_t next = 0;
        int32_t result = 0;
    };
    static constexpr int joinCacheBits = 8;
    std::array<JoinCacheEntry, 1 << joinCacheBits> joinCache{};

    // Bytes of a UTF-8 character whose continuation has not arrived yet.
    uint8_t pendingUtf8[4] = {};
    int pendingUtf8Length = 0;
    // The last written cluster ends with a joiner, so the next character may join it.
    bool lastClusterOpen = false;

    std::unique_ptr<EscapeSequenceParser> parser;

    // String commands.
    void closeHyperlink();
    void collectHyperlinkAtomsInUse(std::unordered_set<TinyAtomCode>& inUse);
    void applyDynamicColor(int64_t code, const Color& color);
    HyperlinkAtoms hyperlinkAtoms;
    // The default colours in force before a program first changed them, for
    // OSC 110 and 111 to restore.
    std::optional<Color> foregroundBeforeOsc;
    std::optional<Color> backgroundBeforeOsc;
};

} // namespace grelmark
