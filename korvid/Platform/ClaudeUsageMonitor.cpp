/*
 * Merges usage figures from the tee's file and the OAuth endpoint into current_, calling onUpdate
 * only when the merged value changes. start wires up the file watch and the poll timer, and alive_
 * guards fetch callbacks that may finish after the monitor is gone.
 */
#include "korvid/Platform/ClaudeUsageMonitor.h"

#include "korvid/Model/Agent/ClaudeUsageParser.h"
#include "korvid/Model/Support/RegularFile.h"

namespace korvid {

ClaudeUsageMonitor::ClaudeUsageMonitor(StatusLineTee::Paths paths, bool installTee,
                                       std::unique_ptr<OAuthUsageClient> client)
    : paths_(std::move(paths)), installTee_(installTee), client_(std::move(client)) {}

ClaudeUsageMonitor::~ClaudeUsageMonitor() {
    *alive_ = false;
}

void ClaudeUsageMonitor::start() {
    if (installTee_) StatusLineTee::install(paths_);
    readStatusLineFile();
    watch_ =
        std::make_unique<DirectoryWatch>(paths_.directory, [this](const std::vector<std::string>& names) {
            // An empty name list is taken as an unknown change, so the file is re-read.
            bool usage = names.empty();
            for (const auto& name : names)
                usage = usage || name == StatusLineTee::usageFileName;
            if (usage) readStatusLineFile();
        });
    watch_->start();
    fetchOAuthUsage();
    pollTimer_ = std::make_unique<QTimer>();
    // 1800 s becomes 1,800,000 ms.
    pollTimer_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(pollInterval));
    QObject::connect(pollTimer_.get(), &QTimer::timeout, [this] { fetchOAuthUsage(); });
    pollTimer_->start();
}

void ClaudeUsageMonitor::refresh() {
    readStatusLineFile();
    fetchOAuthUsage();
}

void ClaudeUsageMonitor::readStatusLineFile() {
    if (auto data = RegularFile::read(paths_.usage(), maxUsageFileBytes))
        merge(ClaudeUsageParser::parseStatusLine(*data));
}

void ClaudeUsageMonitor::fetchOAuthUsage() {
    if (!client_) return;
    // The callback keeps its own reference to alive_, so once the destructor sets it false a late
    // reply is dropped instead of merged.
    client_->fetch([this, alive = alive_](std::optional<ClaudeUsage> usage) {
        if (*alive) merge(usage);
    });
}

void ClaudeUsageMonitor::merge(const std::optional<ClaudeUsage>& usage) {
    // An empty result changes nothing, and a merge that leaves the value unchanged fires no
    // update.
    if (!usage) return;
    auto merged = current_.merging(*usage);
    if (merged == current_) return;
    current_ = merged;
    if (onUpdate) onUpdate(current_);
}

} // namespace korvid
