#pragma once
// Hands a web or mail address to the desktop's opener (xdg-open), started
// directly with posix_spawn: no shell ever sees the address.  Anything but
// http, https and mailto is refused.

#include <string>

namespace korvid::DesktopOpener {

// False when refused or when the opener could not be started.
bool open(const std::string& url);

} // namespace korvid::DesktopOpener
