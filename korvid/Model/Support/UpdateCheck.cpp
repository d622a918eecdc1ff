/*
 * Decides whether a newer release exists by fetching a JSON feed through an injected
 * UpdateFeedFetcher and comparing the feed's version with the running one. check first requires a
 * configured https feed address, then fetches and passes the response to evaluate. evaluate treats
 * any transport error, non-https final address, non-200 status or malformed feed as a failure. The
 * answer is available only when the feed version is strictly greater and its release page is
 * https; an equal or older version gives upToDate.
 */
#include "korvid/Model/Support/UpdateCheck.h"

#include "korvid/Model/Support/AppLog.h"
#include "korvid/Model/Support/Brand.h"
#include "korvid/Model/Support/JsonFile.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace korvid {
namespace {

std::optional<std::vector<unsigned long>> parseVersion(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    std::vector<unsigned long> parts;
    while (true) {
        auto dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        // Each part must be one to nine decimal digits, so from_chars always succeeds and the
        // value fits even a 32-bit unsigned long. Inputs such as "1..2", "1.x" or "1." make the
        // whole version unparseable.
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        unsigned long value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        parts.push_back(value);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts;
}

bool isHttps(std::string_view url) {
    return url.starts_with("https://") && url.size() > 8;
}

UpdateCheckResult failure(std::string why) {
    UpdateCheckResult result;
    result.error = std::move(why);
    return result;
}

} // namespace

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
    auto left = parseVersion(a);
    auto right = parseVersion(b);
    if (!left || !right) return std::nullopt;
    std::size_t n = std::max(left->size(), right->size());
    // Missing trailing parts count as zero before the lexicographic vector comparison. For
    // example, "0.10.0" against "0.9.1" compares 10 with 9 and answers 1.
    left->resize(n, 0);
    right->resize(n, 0);
    if (*left < *right) return -1;
    if (*left > *right) return 1;
    return 0;
}

std::string UpdateCheck::configuredFeed() {
    auto info = Brand::buildInfo();
    auto it = info.find("KorvidUpdateFeed");
    return it == info.end() ? std::string() : it->second;
}

UpdateCheck::UpdateCheck(std::string feedURL, std::string currentVersion)
    : feedURL_(std::move(feedURL)), currentVersion_(std::move(currentVersion)) {}

void UpdateCheck::start() {
    // Only the first call can log; later calls return at once.
    if (started_) return;
    started_ = true;
    if (!active()) appLog(inactiveLine);
}

UpdateCheckResult UpdateCheck::check(UpdateFeedFetcher& fetcher) const {
    if (!active()) return failure("no update feed in this build");
    if (!isHttps(feedURL_)) return failure("the update feed is not an https address");
    return evaluate(fetcher.fetch(feedURL_));
}

UpdateCheckResult UpdateCheck::evaluate(const UpdateFeedFetcher::Response& response) const {
    if (!response.ok) return failure(response.error.empty() ? "no response" : response.error);
    if (!isHttps(response.finalURL)) return failure("the feed was redirected away from https");
    if (response.status != 200) return failure("HTTP status " + std::to_string(response.status));
    auto feed = JsonFile::parse(response.body);
    if (!feed || !feed->is_object()) return failure("the feed is not a JSON object");
    auto version = feed->find("version");
    auto url = feed->find("url");
    if (version == feed->end() || !version->is_string()) return failure("the feed has no version");
    if (url == feed->end() || !url->is_string()) return failure("the feed has no release page");

    UpdateCheckResult result;
    result.version = version->get<std::string>();
    // When the two versions cannot be compared, the status stays failed, but the feed's version is
    // kept for the caller.
    auto order = compareVersions(result.version, currentVersion_);
    if (!order) {
        result.error = "cannot compare versions " + result.version + " and " + currentVersion_;
        return result;
    }
    // The release page is checked only for a newer version, so an up-to-date answer does not
    // depend on it.
    if (*order <= 0) {
        result.status = UpdateCheckResult::Status::upToDate;
        return result;
    }
    auto page = url->get<std::string>();
    if (!isHttps(page)) {
        result.error = "the release page is not an https address";
        return result;
    }
    result.status = UpdateCheckResult::Status::available;
    result.releasePage = std::move(page);
    return result;
}

} // namespace korvid
