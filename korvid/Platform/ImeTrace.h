#pragma once
// The key and input-method trace of every pane, switched on by
// KORVID_IME_TRACE naming a file: one line per event, "HH:mm:ss.SSS" local
// time, a tab, the pane's four-digit id, a tab and the message.  The file
// holds what was typed, so it is opened without following a link, must be
// a regular file of this user's, and is kept at mode 0600; anything else is
// refused with a log line.  Written off the caller's thread (TraceWriter).

#include "korvid/Platform/TraceWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvid {

class ImeTrace {
public:
    static constexpr const char* variable = "KORVID_IME_TRACE";

    // Nothing when `path` is empty or the file is refused (logged).
    static std::unique_ptr<ImeTrace> open(const std::string& path, TraceWriter::LogSink log);

    void write(std::uint16_t pane, std::string_view message);
    void flush() { writer_.flush(); }

private:
    ImeTrace(int fd, const std::string& path, TraceWriter::LogSink log)
        : writer_({{fd, "ime-trace: " + path}}, std::move(log)) {}

    TraceWriter writer_;
};

} // namespace korvid
