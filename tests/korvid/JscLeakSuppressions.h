#pragma once
// JavaScriptCore keeps per-thread allocations of each engine thread for the
// life of the process, which LeakSanitizer reports when a highlighter's
// thread has ended; the font configuration library keeps the fonts added
// for the process in its configuration until the process ends.  Included by
// exactly one file of each test program that runs the highlighter.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjavascriptcoregtk-6.0.so\nleak:libfontconfig.so\n";
}
