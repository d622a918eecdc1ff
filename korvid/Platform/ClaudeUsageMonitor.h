#pragma once
// Keeps the plan's usage figures current from two sources: the status-line
// copy the tee leaves in ~/.korvid/usage.json (read at start and whenever
// the file is replaced) and the usage endpoint (at start, every 30 minutes
// and on request).  Both merge into one value; onUpdate runs whenever it
// changes.

#include "korvid/Model/Agent/ClaudeUsage.h"
#include "korvid/Model/Agent/StatusLineTee.h"
#include "korvid/Platform/DirectoryWatch.h"
#include "korvid/Platform/OAuthUsageClient.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvid {

class ClaudeUsageMonitor {
public:
    static constexpr std::chrono::seconds pollInterval{1800};
    static constexpr std::size_t maxUsageFileBytes = 4 * 1024 * 1024;

    // `installTee`: the release build points the agent's status line at the
    // tee at start.  The client may be null (no endpoint requests).
    ClaudeUsageMonitor(StatusLineTee::Paths paths, bool installTee, std::unique_ptr<OAuthUsageClient> client);
    ~ClaudeUsageMonitor();

    // Once, after onUpdate is set.
    void start();
    // The status bar's "지금 업데이트": re-reads the file and asks the
    // endpoint.
    void refresh();
    void readStatusLineFile();
    void fetchOAuthUsage();
    void merge(const std::optional<ClaudeUsage>& usage);

    const ClaudeUsage& current() const { return current_; }
    std::function<void(const ClaudeUsage&)> onUpdate;

private:
    StatusLineTee::Paths paths_;
    bool installTee_;
    std::unique_ptr<OAuthUsageClient> client_;
    std::unique_ptr<DirectoryWatch> watch_;
    std::unique_ptr<QTimer> pollTimer_;
    ClaudeUsage current_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace korvid
