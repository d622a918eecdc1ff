#pragma once
// The terminal's modes as data: one row per mode, with what setting and
// resetting it do and what a mode request (DECRQM) answers.  SM/RM,
// DECSET/DECRST and DECRQM all read the same row, so a mode cannot be set by
// one path and reported wrongly by another.

#include <cstdint>
#include <span>

namespace grelmark {

class Terminal;

// ANSI modes are set with CSI Pm h; DEC private modes with CSI ? Pm h.
enum class ModeKind : uint8_t { ansi, dec };

// The DECRQM answers.
enum class ModeReport : uint8_t {
    notRecognized = 0,
    set = 1,
    reset = 2,
    permanentlySet = 3,
    permanentlyReset = 4,
};

struct ModeRow {
    uint16_t number;
    ModeKind kind;
    // Null: the mode is known but cannot be changed (set/reset are logged).
    void (*set)(Terminal&);
    void (*reset)(Terminal&);
    // The answer from the terminal's current state.
    ModeReport (*report)(const Terminal&);
};

// The rows ordered by kind, then number; the row for a mode, or null.
const ModeRow* findMode(std::span<const ModeRow> table, ModeKind kind, int64_t number);

} // namespace grelmark
