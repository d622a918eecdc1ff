#pragma once
// The byte trace of one pane: every byte its program wrote goes to the
// ".in" file, and a line "<offset>\t<text>" goes to the ".marks" file for
// each byte string sent to the program ("send ..." with bytes outside
// printable ASCII, and the backslash, as \xNN), each size it was given
// ("resize 120x40") and bytes the trace had to leave out ("lost N"), the
// offset being the length of ".in" at that moment.  Written off the
// caller's thread (see TraceWriter).

#include "korvid/Platform/TraceWriter.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

class PaneTrace {
public:
    using LogSink = TraceWriter::LogSink;

    // Takes two descriptors open for writing; `name` ("<folder>/pane-01")
    // names the files in log lines.
    PaneTrace(int inFd, int marksFd, const std::string& name, LogSink log);

    void received(std::span<const std::uint8_t> bytes);
    void sent(std::span<const std::uint8_t> bytes);
    void resized(int cols, int rows);

    bool active() const { return writer_.active(); }
    // Returns once everything given so far is written (or the trace is off).
    void flush() { writer_.flush(); }

private:
    enum { in = 0, marks = 1 };
    // A "lost" line when bytes were left out.
    void noteLost(std::string& text, std::uint64_t lost);
    // The start of a mark line, after the "lost" line if any.
    void beginMark(std::string& text, std::uint64_t lost);

    TraceWriter writer_;
    std::uint64_t inOffset_ = 0; // changed under the writer's lock
};

} // namespace korvid
