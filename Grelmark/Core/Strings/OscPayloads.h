#pragma once
// Readers of the text inside string commands: progress reports, hyperlink
// payloads, key=value lists and picture sizes, working-directory URLs.

#include "Grelmark/Core/Parser/EscapeSequenceParser.h"
#include "Grelmark/Core/Terminal/ImageSizeRequest.h"
#include "Grelmark/Core/Terminal/TerminalDelegate.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace grelmark {

// "4;state[;progress]": state a single digit 0-4, progress a decimal number
// clamped to 0-100.  Nothing for anything else.
std::optional<ProgressReport> parseProgressReport(ByteSpan data);

// The URI of a hyperlink payload "params;URI": everything after the first ';'.
std::optional<std::string> parseHyperlinkPayload(std::string_view payload);

// "key=value;key=value": stops at a pair without '=' or with invalid UTF-8;
// later keys win.
std::map<std::string, std::string> parseKeyValues(ByteSpan text);

// "auto", "N%" (1-100), "Npx" (1-4095) or "N" cells (1-199); anything else,
// and an absent key, is automatic.
ImageSizeRequest parseDimension(const std::map<std::string, std::string>& pairs, const std::string& key);

// Whether `url` is a file URL with a path on this machine: "file://" then an
// empty host, "localhost" or `hostName` (case-insensitive), then '/'.
bool isLocalFileUrl(std::string_view url, std::string_view hostName);

} // namespace grelmark
