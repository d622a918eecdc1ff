#pragma once
// Checking for a newer release.  Nothing installs itself: a check reads a
// small JSON feed over HTTPS ({"version": "0.10.0", "url": "https://..."})
// and, when the feed names a newer version, offers its release page.  The
// feed address is a build setting; a build without one never checks.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvid {

// Compares dotted numeric versions ("0.10.0" > "0.9.1", "1.2" == "1.2.0"),
// with an optional leading "v".  Negative, zero or positive; nothing when
// either is not such a version.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

// Reads one URL.  The application's fetcher checks certificates and never
// follows a redirect from https to anything else.
class UpdateFeedFetcher {
public:
    struct Response {
        bool ok = false; // false: a transport error, in `error`
        int status = 0;
        std::string finalURL; // after redirects
        std::string body;
        std::string error;
    };
    virtual ~UpdateFeedFetcher() = default;
    virtual Response fetch(const std::string& url) = 0;
};

struct UpdateCheckResult {
    enum class Status { failed, upToDate, available };
    Status status = Status::failed;
    std::string version;     // the feed's version, when it was read
    std::string releasePage; // available: an https URL
    std::string error;       // failed: why
};

class UpdateCheck {
public:
    // The feed address of this build ("KorvidUpdateFeed"), empty when none.
    static std::string configuredFeed();

    UpdateCheck(std::string feedURL, std::string currentVersion);

    // Whether checks can run at all (the menu item is enabled).
    bool active() const { return !feedURL_.empty(); }
    // Called once at start: logs the inactive line when there is no feed.
    void start();

    UpdateCheckResult check(UpdateFeedFetcher& fetcher) const;
    // The verdict on a fetched feed; any doubt is a failure, never "up to date".
    UpdateCheckResult evaluate(const UpdateFeedFetcher::Response& response) const;

    static constexpr std::string_view inactiveLine =
        "updater: 업데이트 피드 주소가 없는 개발 빌드라 업데이트 확인을 쓰지 않음";

private:
    std::string feedURL_;
    std::string currentVersion_;
    bool started_ = false;
};

} // namespace korvid
