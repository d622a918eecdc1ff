#pragma once
// What a buffer's printing paths read from the terminal: the rendition of
// new text and the three modes that decide where it goes.  The terminal owns
// the one record and both its buffers point at it, so a change reaches them
// at once and there are no copies to keep in step.

#include "Grelmark/Core/Screen/CharData.h"

namespace grelmark {

struct WriteModes {
    Attribute curAttr; // SGR
    // curAttr as the cell that new text is written as (code 0, width 1), its
    // underline colour interned once per change of curAttr rather than per
    // cell.  The terminal keeps it in step.
    CharData pen;
    bool insertMode = false; // IRM
    bool marginMode = false; // DECLRMM: the left and right margins apply
    bool wraparound = true;  // DECAWM
};

} // namespace grelmark
