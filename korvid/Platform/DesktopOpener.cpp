/*
 * Opens web and mail links by spawning xdg-open with the URL as its single argument, then reaps
 * the child on a detached thread.
 */
#include "korvid/Platform/DesktopOpener.h"

#include "korvid/Model/Files/MarkdownDocument.h"
#include "korvid/Model/Support/AppLog.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace korvid::DesktopOpener {

bool open(const std::string& url) {
    using Target = MarkdownLinks::Target;
    auto target = MarkdownLinks::classify(url);
    if (target != Target::web && target != Target::mail) return false;
    // A leading "-" would read as an option.
    if (url.empty() || url.front() == '-') return false;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        appLog("viewer: 링크를 열 수 없습니다 (xdg-open 실행 실패)");
        return false;
    }
    // Waiting on a detached thread reaps the opener so that it never lingers as a zombie, and the
    // caller is not blocked.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

} // namespace korvid::DesktopOpener
