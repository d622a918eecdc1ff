#include "korvid/Platform/DesktopOpener.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

// Only web and mail addresses ever reach the desktop's opener; these are
// refused before anything is started.
TEST(DesktopOpener, RefusesEverythingButWebAndMail) {
    for (const char* url :
         {"javascript:alert(1)", "file:///etc/passwd", "/etc/passwd", "docs/guide.md", "#anchor",
          "data:text/html,x", "vbscript:x", "", "ftp://example.com/x", "//example.com"})
        EXPECT_FALSE(DesktopOpener::open(url)) << url;
}

} // namespace
} // namespace korvid
