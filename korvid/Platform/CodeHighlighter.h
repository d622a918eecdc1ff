#pragma once
// Colours source text with the highlighter script, run in JavaScriptCore on
// a thread of its own: the script's context is made, used and destroyed on
// that thread only.  Code and language reach the script as function
// arguments, never as source text, and every call's exception is checked.
// Texts over the highlight cap are not coloured; a job that runs past the
// watchdog's limit is abandoned with its thread (a fresh one takes the
// queue) and its result is never delivered.  Without the scripts nothing is
// coloured and the callers show plain text.

#include "korvid/Model/Files/HighlightMarkup.h"

#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace korvid {

class CodeHighlighter {
public:
    using Result = std::optional<HighlightedText>;

    // The process's highlighter on the assets the build found (or those
    // under $KORVID_HIGHLIGHTJS_DIR).  Create it on the main thread.
    static CodeHighlighter& shared();
    static std::filesystem::path defaultAssets();

    explicit CodeHighlighter(std::filesystem::path assets,
                             std::chrono::milliseconds watchdog = std::chrono::milliseconds(4000));
    ~CodeHighlighter();
    CodeHighlighter(const CodeHighlighter&) = delete;
    CodeHighlighter& operator=(const CodeHighlighter&) = delete;

    // Whether the scripts were found (the engine itself starts on first use).
    bool available() const { return available_; }
    const HighlightTheme& theme() const { return theme_; }

    // Colours `code` off the main thread; `onMain` runs on the main thread
    // with the result (nothing for an unknown language, an oversized text,
    // a script error or missing scripts) unless `owner` has gone by then.
    void highlight(std::string code, std::string language, std::weak_ptr<void> owner,
                   std::function<void(Result)> onMain);

    // The same, waiting for the answer (benchmarks and tests).
    Result highlightNow(std::string code, std::string language);

    // Tests: a script evaluated on the engine's thread after the highlighter
    // script, e.g. to stand in for a language that never finishes.
    void setExtraScriptForTesting(std::string script) { extraScript_ = std::move(script); }

private:
    struct Worker;
    struct Job;
    void submit(std::shared_ptr<Job> job);
    void checkWatchdog();

    std::filesystem::path assets_;
    std::chrono::milliseconds watchdogLimit_;
    bool available_ = false;
    HighlightTheme theme_;
    std::string extraScript_;
    std::mutex lock_;
    std::shared_ptr<Worker> worker_;
    std::unique_ptr<QTimer> watchdog_;
};

} // namespace korvid
