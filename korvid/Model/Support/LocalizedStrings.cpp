/*
 * Looks up user-visible texts by key in a fixed table that is sorted by key at compile time, so
 * each lookup is a binary search. The format overloads look up the text first and then put one
 * value in place of its first "%s" or "%d". A key with no entry falls back to the key itself, both
 * for a plain lookup and before substitution.
 */
#include "korvid/Model/Support/LocalizedStrings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korvid {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Entries may be listed in any order, because only the sorted copy below is searched. Keys must
// stay unique, or a lookup returns whichever duplicate sorts first.
constexpr Entry entries[] = {
    {"menu.app.about", "%s 정보"},
    {"menu.app.checkForUpdates", "업데이트 확인…"},
    {"menu.app.hide", "%s 가리기"},
    {"menu.app.hideOthers", "기타 가리기"},
    {"menu.app.quit", "%s 종료"},
    {"menu.app.settings", "설정…"},
    {"menu.app.showAll", "모두 보기"},
    {"menu.develop", "개발"},
    {"menu.develop.testNotification", "테스트 알림 보내기"},
    {"menu.edit", "편집"},
    {"menu.edit.copy", "복사"},
    {"menu.edit.paste", "붙여넣기"},
    {"menu.edit.selectAll", "모두 선택"},
    {"menu.file", "파일"},
    {"menu.file.close", "닫기"},
    {"menu.file.findFile", "파일 찾기…"},
    {"menu.file.newTab", "새 탭"},
    {"menu.file.splitDown", "아래로 분할"},
    {"menu.file.splitRight", "오른쪽으로 분할"},
    {"menu.file.splitWindowDown", "창을 아래로 나누기"},
    {"menu.file.splitWindowRight", "창을 오른쪽으로 나누기"},
    {"menu.window", "윈도우"},
    {"menu.window.focusDown", "아래 패널로 이동"},
    {"menu.window.focusLeft", "왼쪽 패널로 이동"},
    {"menu.window.focusRight", "오른쪽 패널로 이동"},
    {"menu.window.focusUp", "위 패널로 이동"},
    {"menu.window.nextTab", "다음 탭"},
    {"menu.window.nextWorkspace", "다음 워크스페이스"},
    {"menu.window.previousTab", "이전 탭"},
    {"menu.window.previousWorkspace", "이전 워크스페이스"},
    {"menu.window.tab", "탭 %d"},
    {"menu.window.toggleSidebar", "사이드바 전환"},
    {"settings.awake.auto", "Claude 실행 중 화면 꺼짐 방지"},
    {"settings.font.always", "항상 사용"},
    {"settings.font.fallback.default", "기본 대체 글꼴"},
    {"settings.font.family", "글꼴"},
    {"settings.font.install.error.checksum", "파일 검증 실패: %s"},
    {"settings.font.install.error.http", "다운로드 실패 (HTTP %d)"},
    {"settings.font.install.error.notAvailable", "이 글꼴은 내려받을 수 없습니다"},
    {"settings.font.primary", "주 글꼴"},
    {"settings.font.primary.default", "기본 글꼴"},
    {"settings.font.size", "글꼴 크기"},
    {"settings.notify.enabled", "Claude 알림"},
    {"settings.notify.sound", "알림 소리"},
    {"settings.notify.whenVisible", "보고 있는 패널도 알림"},
    {"settings.reset", "기본값으로 되돌리기"},
    {"settings.section.font", "글꼴"},
    {"settings.section.notify", "알림"},
    {"settings.title", "설정"},
    {"settings.window.padding", "창 여백"},
};

// Sorted by key for the binary search below.
constexpr auto table = [] {
    auto sorted = std::to_array(entries);
    // Pairs compare by key first, so this orders the table by key. The sort runs during constant
    // evaluation, so the table is already ordered when the program starts.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}();

std::string replaceFirst(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out(text);
    // Only the first occurrence is replaced, and a text without the placeholder comes back
    // unchanged.
    if (auto at = out.find(placeholder); at != std::string::npos) out.replace(at, placeholder.size(), value);
    return out;
}

} // namespace

std::string_view LocalizedStrings::text(std::string_view key) {
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const Entry& entry, std::string_view k) { return entry.first < k; });
    // A miss returns a view of the caller's own key, so the result must not outlive that string.
    // For example, an unknown "menu.foo" returns "menu.foo".
    return it != table.end() && it->first == key ? it->second : key;
}

std::string LocalizedStrings::format(std::string_view key, std::string_view argument) {
    return replaceFirst(text(key), "%s", argument);
}

std::string LocalizedStrings::format(std::string_view key, long long number) {
    // Example: format("menu.window.tab", 3) finds "탭 %d" and gives "탭 3".
    return replaceFirst(text(key), "%d", std::to_string(number));
}

} // namespace korvid
