/*
 * Highlights source text with highlight.js, run in a JavaScriptCore context on one lazily created
 * worker thread. highlight() and highlightNow() wrap the text in a Job whose deliver either posts
 * to the main thread or fulfils a promise. submit() queues the job to the worker, which loads the
 * scripts once in setUp() and then serves the queue in order. A 250 ms Qt timer checks how long
 * the running job has taken; past the limit the worker is retired and detached, the stuck job gets
 * an empty result, and the rest of its queue goes to a new worker.
 */
#include "korvid/Platform/CodeHighlighter.h"

#include "korvid/Model/Files/FileViewerLoader.h"
#include "korvid/Model/Support/AppLog.h"

#include <QCoreApplication>

#include <jsc/jsc.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace korvid {

namespace {

// Languages of the viewer's tables that the main script may not carry;
// each has its own file under languages/.
constexpr const char* extraLanguages[] = {
    "swift", "python", "ruby",       "go",         "rust",     "java",  "kotlin",  "javascript", "typescript",
    "c",     "cpp",    "objectivec", "csharp",     "php",      "lua",   "scala",   "bash",       "json",
    "yaml",  "ini",    "xml",        "css",        "scss",     "sql",   "graphql", "protobuf",   "diff",
    "dart",  "r",      "perl",       "dockerfile", "makefile", "cmake", "markdown"};

// Reads the whole file as bytes; nullopt when it cannot be opened.
std::optional<std::string> readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Evaluates and reports whether it threw.
bool evaluate(JSCContext* context, const std::string& source, const std::string& what) {
    JSCValue* value = jsc_context_evaluate(context, source.data(), gssize(source.size()));
    if (value) g_object_unref(value);
    if (JSCException* exception = jsc_context_get_exception(context)) {
        appLog("viewer: 강조 스크립트 오류 (" + what + "): " + jsc_exception_get_message(exception));
        // The exception is cleared after logging so that later evaluations in the same context are
        // not reported as failing.
        jsc_context_clear_exception(context);
        return false;
    }
    return true;
}

// Returns null, not an error, when highlight.js is missing or the language is unknown; highlight()
// turns that into an empty result.
constexpr const char* entryPoint = R"JS(
var korvidHighlight = function (code, language) {
    if (typeof hljs === 'undefined' || !hljs.getLanguage(language)) return null;
    return hljs.highlight(code, { language: language, ignoreIllegals: true }).value;
};
)JS";

} // namespace

struct CodeHighlighter::Job {
    std::string code;
    std::string language;
    std::function<void(Result)> deliver; // posts to the main thread
};

struct CodeHighlighter::Worker {
    std::filesystem::path assets;
    HighlightTheme theme; // a copy: an abandoned worker may outlive its highlighter
    std::string extraScript;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Job>> queue;
    // The job being highlighted and its start time, read by the watchdog under lock; null while
    // the worker waits.
    std::shared_ptr<Job> running;
    std::chrono::steady_clock::time_point runningSince;
    bool stop = false;
    // retired is set by the watchdog for a stuck worker, stop by the destructor.
    bool retired = false;
    std::thread thread;

    // On the worker's thread only.
    JSCContext* context = nullptr;
    JSCValue* function = nullptr;

    void start(std::shared_ptr<Worker> self) {
        // The thread holds its own shared_ptr, so a detached worker stays alive until its run()
        // ends.
        thread = std::thread([self] { self->run(); });
    }

    void setUp() {
        // Any failure before the entry point is defined leaves function null, and every job then
        // yields an empty result.
        context = jsc_context_new();
        auto main = readText(assets / "highlight.min.js");
        if (!main || !evaluate(context, *main, "highlight.min.js")) return;
        for (const char* language : extraLanguages) {
            std::string check = std::string("typeof hljs.getLanguage('") + language + "') === 'undefined'";
            // The language names are our own constants, not input.
            JSCValue* missing = jsc_context_evaluate(context, check.c_str(), -1);
            // Only languages the main script lacks are loaded; a check that returns nothing counts
            // as present, and its exception is cleared.
            bool load = missing && jsc_value_to_boolean(missing);
            if (missing) g_object_unref(missing);
            jsc_context_clear_exception(context);
            if (!load) continue;
            if (auto script = readText(assets / "languages" / (std::string(language) + ".min.js")))
                evaluate(context, *script, language);
        }
        if (!evaluate(context, entryPoint, "entry")) return;
        // A failing extra script is logged, but the entry point stays usable.
        if (!extraScript.empty()) evaluate(context, extraScript, "test");
        function = jsc_context_get_value(context, "korvidHighlight");
    }

    Result highlight(const Job& job) {
        if (!function || !jsc_value_is_function(function)) return std::nullopt;
        GBytes* codeBytes = g_bytes_new(job.code.data(), job.code.size());
        GBytes* languageBytes = g_bytes_new(job.language.data(), job.language.size());
        JSCValue* arguments[2] = {jsc_value_new_string_from_bytes(context, codeBytes),
                                  jsc_value_new_string_from_bytes(context, languageBytes)};
        g_bytes_unref(codeBytes);
        g_bytes_unref(languageBytes);
        JSCValue* value = jsc_value_function_callv(function, 2, arguments);
        g_object_unref(arguments[0]);
        g_object_unref(arguments[1]);
        Result result;
        // Clearing the exception keeps the context usable for the next job; this job still gets an
        // empty result.
        if (JSCException* exception = jsc_context_get_exception(context)) {
            appLog(std::string("viewer: 강조 실패 (") + job.language +
                   "): " + jsc_exception_get_message(exception));
            jsc_context_clear_exception(context);
        } else if (value && jsc_value_is_string(value)) {
            GBytes* markup = jsc_value_to_string_as_bytes(value);
            gsize size = 0;
            auto* data = static_cast<const char*>(g_bytes_get_data(markup, &size));
            // An empty string may come back with null data, so an empty view is used then.
            result = HighlightedText::fromMarkup(std::string_view(data ? data : "", size), theme);
            g_bytes_unref(markup);
        }
        if (value) g_object_unref(value);
        return result;
    }

    void run() {
        setUp();
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [&] { return stop || retired || !queue.empty(); });
                if (stop || retired) break;
                job = queue.front();
                queue.pop_front();
                running = job;
                runningSince = std::chrono::steady_clock::now();
            }
            auto result = highlight(*job);
            bool deliver;
            {
                // running is cleared and retired is read under one lock. If the watchdog retired
                // this worker first, it has already delivered an empty result and this one is
                // dropped; otherwise the watchdog sees nothing running. Either way, the job taken
                // here is delivered once.
                std::lock_guard guard(lock);
                running.reset();
                deliver = !retired;
            }
            if (deliver)
                job->deliver(std::move(result));
            else
                break;
        }
        if (function) g_object_unref(function);
        if (context) g_object_unref(context);
    }
};

std::filesystem::path CodeHighlighter::defaultAssets() {
    // The environment variable wins when it is non-empty, then the build-time path; an empty path
    // makes the highlighter unavailable.
    if (const char* dir = std::getenv("KORVID_HIGHLIGHTJS_DIR"); dir && *dir) return dir;
#ifdef KORVID_HIGHLIGHTJS_DIR
    return KORVID_HIGHLIGHTJS_DIR;
#else
    return {};
#endif
}

CodeHighlighter& CodeHighlighter::shared() {
    // Never destroyed: a worker may still be busy when the process ends.
    static auto* instance = new CodeHighlighter(defaultAssets());
    return *instance;
}

CodeHighlighter::CodeHighlighter(std::filesystem::path assets, std::chrono::milliseconds watchdog)
    : assets_(std::move(assets)), watchdogLimit_(watchdog) {
    std::error_code ignored;
    available_ = !assets_.empty() && std::filesystem::is_regular_file(assets_ / "highlight.min.js", ignored);
    if (!available_)
        appLog("viewer: 강조 스크립트를 찾을 수 없습니다 (" + assets_.string() +
               ") — 소스를 일반 텍스트로 표시합니다");
    auto css = available_ ? readText(assets_ / "styles" / "atom-one-dark.min.css") : std::nullopt;
    if (css) theme_ = HighlightTheme::parse(*css);
    // If the stylesheet is missing or yields an empty theme, a small built-in stylesheet is parsed
    // instead.
    if (available_ && theme_.empty()) {
        appLog("viewer: 테마 atom-one-dark 로드 실패 — 기본 테마 사용");
        theme_ =
            HighlightTheme::parse(".hljs{color:#abb2bf;background:#282c34}.hljs-comment{color:#5c6370;"
                                  "font-style:italic}.hljs-keyword{color:#c678dd}.hljs-string{color:#98c379}"
                                  ".hljs-number{color:#d19a66}.hljs-title{color:#61aeee}");
    }
    // Without an application object there is no event loop, so no watchdog timer is made and stuck
    // jobs are never retired.
    if (QCoreApplication::instance()) {
        watchdog_ = std::make_unique<QTimer>();
        watchdog_->setInterval(250);
        QObject::connect(watchdog_.get(), &QTimer::timeout, [this] { checkWatchdog(); });
    }
}

CodeHighlighter::~CodeHighlighter() {
    if (watchdog_) watchdog_->stop();
    std::shared_ptr<Worker> worker;
    {
        std::lock_guard guard(lock_);
        // The worker is taken out under lock_ before it is stopped; a retired worker has already
        // been detached and is not joined here.
        worker = std::move(worker_);
    }
    if (!worker) return;
    {
        std::lock_guard guard(worker->lock);
        worker->stop = true;
    }
    worker->wake.notify_all();
    if (worker->thread.joinable()) worker->thread.join();
}

void CodeHighlighter::submit(std::shared_ptr<Job> job) {
    std::lock_guard guard(lock_);
    if (!worker_) {
        // A worker is created on the first job and after each retirement, with copies of the
        // assets, theme and extra script, so each new worker runs setUp again.
        worker_ = std::make_shared<Worker>();
        worker_->assets = assets_;
        worker_->theme = theme_;
        worker_->extraScript = extraScript_;
        worker_->start(worker_);
    }
    {
        std::lock_guard workerGuard(worker_->lock);
        worker_->queue.push_back(std::move(job));
    }
    worker_->wake.notify_one();
    // The watchdog runs only while there is work; checkWatchdog stops it once nothing is running
    // or queued.
    if (watchdog_ && !watchdog_->isActive()) watchdog_->start();
}

void CodeHighlighter::checkWatchdog() {
    std::deque<std::shared_ptr<Job>> orphaned;
    std::string language;
    {
        std::lock_guard guard(lock_);
        if (!worker_) {
            watchdog_->stop();
            return;
        }
        std::shared_ptr<Job> stuck;
        {
            std::lock_guard workerGuard(worker_->lock);
            if (!worker_->running) {
                if (worker_->queue.empty()) watchdog_->stop();
                return;
            }
            // For example, with a 2 s limit a job started at t=0 is retired at the first 250 ms
            // tick at or after t=2 s.
            if (std::chrono::steady_clock::now() - worker_->runningSince < watchdogLimit_) return;
            worker_->retired = true;
            stuck = worker_->running;
            orphaned.swap(worker_->queue);
        }
        worker_->wake.notify_all();
        // It cannot be interrupted: its thread ends on its own once the
        // script returns, and delivers nothing.
        worker_->thread.detach();
        // Dropping worker_ lets the next submit create a fresh worker and context.
        worker_.reset();
        language = stuck->language;
        stuck->deliver(std::nullopt); // the stuck text stays plain
    }
    appLog("viewer: 강조가 " + std::to_string(watchdogLimit_.count()) +
           " ms 안에 끝나지 않아 중단했습니다 (" + language + ")");
    // These are requeued outside the lock_ guard because submit takes lock_ itself; the first
    // requeued job starts a new worker.
    for (auto& job : orphaned)
        submit(job);
}

void CodeHighlighter::highlight(std::string code, std::string language, std::weak_ptr<void> owner,
                                std::function<void(Result)> onMain) {
    // Runs on the worker thread and only posts; the owner is checked on the main thread, so a
    // result for an owner that is gone is dropped.
    auto deliver = [owner, onMain = std::move(onMain)](Result result) {
        auto shared = std::make_shared<Result>(std::move(result));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner, onMain, shared] {
                if (!owner.expired()) onMain(std::move(*shared));
            },
            Qt::QueuedConnection);
    };
    // Requests that are too large, have no language, or come while highlighting is unavailable are
    // answered as plain text through the same queued path.
    if (!available_ || code.size() > FileViewerLimits::highlightCap || language.empty()) {
        deliver(std::nullopt);
        return;
    }
    submit(std::make_shared<Job>(Job{std::move(code), std::move(language), std::move(deliver)}));
}

CodeHighlighter::Result CodeHighlighter::highlightNow(std::string code, std::string language) {
    if (!available_ || code.size() > FileViewerLimits::highlightCap || language.empty()) return std::nullopt;
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    submit(std::make_shared<Job>(Job{std::move(code), std::move(language),
                                     [promise](Result result) { promise->set_value(std::move(result)); }}));
    // Blocks the caller until the worker or the watchdog delivers; the promise is set directly on
    // that thread, not posted.
    return future.get();
}

} // namespace korvid
