#pragma once
// Image data a program names instead of sending it: a file, a temporary
// file or a shared-memory object.  Reading local files on a program's word
// lets any program, a remote one too, read what the user can; so it is off
// unless the user turns it on, and when on it reads only regular files
// outside /proc, /sys and /dev (shared memory aside), never blocks on a FIFO
// or device, never follows a link at the last step, reads at most a capped
// number of bytes and answers every failure the same way, so that a program
// cannot tell whether a file exists.

#include "Grelmark/Core/Parser/EscapeSequenceParser.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace grelmark {

class FileTransmission {
public:
    // The word a temporary file's or shared-memory object's name must carry
    // for the terminal to remove it after reading.
    static constexpr const char* marker = "tty-graphics-protocol";
    // Bytes read from one file or object: reads happen on the thread that
    // feeds the terminal.
    static constexpr size_t maxReadBytes = size_t(48) << 20;

    // `medium` is 'f' (file), 't' (temporary file: read, then removed when its
    // name carries the marker) or 's' (shared memory: unlinked after reading
    // when its name carries the marker).  `name` is the decoded path or
    // object name.  Reads `size` bytes from `offset` (0: to the end).
    static std::optional<std::vector<uint8_t>> read(char medium, ByteSpan name, int64_t offset, int64_t size);
};

} // namespace grelmark
