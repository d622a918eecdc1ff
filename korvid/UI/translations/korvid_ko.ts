<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The application's texts by key (menu titles, settings): the key is the
     message id, the Korean text its translation.  Built into the program by
     the build (lrelease -idbased). -->
<TS version="2.1" language="ko_KR">
<context>
    <name></name>
    <message id="menu.app.checkForUpdates">
        <source>Check for Updates…</source>
        <translation>업데이트 확인…</translation>
    </message>
    <message id="menu.app.quit">
        <source>Quit %1</source>
        <translation>%1 종료</translation>
    </message>
    <message id="menu.app.settings">
        <source>Settings…</source>
        <translation>설정…</translation>
    </message>
    <message id="menu.develop">
        <source>Develop</source>
        <translation>개발</translation>
    </message>
    <message id="menu.develop.testNotification">
        <source>Send Test Notification</source>
        <translation>테스트 알림 보내기</translation>
    </message>
    <message id="menu.edit">
        <source>Edit</source>
        <translation>편집</translation>
    </message>
    <message id="menu.edit.copy">
        <source>Copy</source>
        <translation>복사</translation>
    </message>
    <message id="menu.edit.paste">
        <source>Paste</source>
        <translation>붙여넣기</translation>
    </message>
    <message id="menu.edit.selectAll">
        <source>Select All</source>
        <translation>모두 선택</translation>
    </message>
    <message id="menu.file">
        <source>File</source>
        <translation>파일</translation>
    </message>
    <message id="menu.file.addWorkspace">
        <source>Add Workspace…</source>
        <translation>워크스페이스 추가…</translation>
    </message>
    <message id="menu.file.close">
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message id="menu.file.findFile">
        <source>Find File</source>
        <translation>파일 찾기</translation>
    </message>
    <message id="menu.file.newTab">
        <source>New Tab</source>
        <translation>새 탭</translation>
    </message>
    <message id="menu.file.splitDown">
        <source>Split Down</source>
        <translation>아래로 나누기</translation>
    </message>
    <message id="menu.file.splitRight">
        <source>Split Right</source>
        <translation>오른쪽으로 나누기</translation>
    </message>
    <message id="menu.file.splitWindowDown">
        <source>Split Window Down</source>
        <translation>창을 아래로 나누기</translation>
    </message>
    <message id="menu.file.splitWindowRight">
        <source>Split Window Right</source>
        <translation>창을 오른쪽으로 나누기</translation>
    </message>
    <message id="menu.view">
        <source>View</source>
        <translation>보기</translation>
    </message>
    <message id="menu.view.fontLarger">
        <source>Larger Text</source>
        <translation>글자 크게</translation>
    </message>
    <message id="menu.view.fontReset">
        <source>Original Text Size</source>
        <translation>글자 원래 크기</translation>
    </message>
    <message id="menu.view.fontSmaller">
        <source>Smaller Text</source>
        <translation>글자 작게</translation>
    </message>
    <message id="menu.window">
        <source>Window</source>
        <translation>창</translation>
    </message>
    <message id="menu.window.attentionList">
        <source>Attention List</source>
        <translation>알림 목록</translation>
    </message>
    <message id="menu.window.focusDown">
        <source>Focus Down</source>
        <translation>아래 패널로</translation>
    </message>
    <message id="menu.window.focusLeft">
        <source>Focus Left</source>
        <translation>왼쪽 패널로</translation>
    </message>
    <message id="menu.window.focusRight">
        <source>Focus Right</source>
        <translation>오른쪽 패널로</translation>
    </message>
    <message id="menu.window.focusUp">
        <source>Focus Up</source>
        <translation>위 패널로</translation>
    </message>
    <message id="menu.window.nextPane">
        <source>Next Pane</source>
        <translation>다음 패널</translation>
    </message>
    <message id="menu.window.nextTab">
        <source>Next Tab</source>
        <translation>다음 탭</translation>
    </message>
    <message id="menu.window.nextWorkspace">
        <source>Next Workspace</source>
        <translation>다음 워크스페이스</translation>
    </message>
    <message id="menu.window.previousPane">
        <source>Previous Pane</source>
        <translation>이전 패널</translation>
    </message>
    <message id="menu.window.previousTab">
        <source>Previous Tab</source>
        <translation>이전 탭</translation>
    </message>
    <message id="menu.window.previousWorkspace">
        <source>Previous Workspace</source>
        <translation>이전 워크스페이스</translation>
    </message>
    <message id="menu.window.renameTab">
        <source>Rename Tab</source>
        <translation>탭 제목 변경</translation>
    </message>
    <message id="menu.window.tab">
        <source>Tab %1</source>
        <translation>탭 %1</translation>
    </message>
    <message id="menu.window.toggleSidebar">
        <source>Toggle Sidebar</source>
        <translation>사이드바 접기/펴기</translation>
    </message>
    <message id="settings.awake.auto">
        <source>Keep the display awake while Claude runs</source>
        <translation>Claude 실행 중 화면 꺼짐 방지</translation>
    </message>
    <message id="settings.font.always">
        <source>Always use</source>
        <translation>항상 사용</translation>
    </message>
    <message id="settings.font.fallback.default">
        <source>Default fallback font</source>
        <translation>기본 대체 글꼴</translation>
    </message>
    <message id="settings.font.family">
        <source>Font</source>
        <translation>글꼴</translation>
    </message>
    <message id="settings.font.install.error.checksum">
        <source>File check failed: %1</source>
        <translation>파일 검증 실패: %1</translation>
    </message>
    <message id="settings.font.install.error.http">
        <source>Download failed (HTTP %1)</source>
        <translation>다운로드 실패 (HTTP %1)</translation>
    </message>
    <message id="settings.font.install.error.notAvailable">
        <source>This font cannot be downloaded</source>
        <translation>이 글꼴은 내려받을 수 없습니다</translation>
    </message>
    <message id="settings.font.primary">
        <source>Primary font</source>
        <translation>주 글꼴</translation>
    </message>
    <message id="settings.font.primary.default">
        <source>Default font</source>
        <translation>기본 글꼴</translation>
    </message>
    <message id="settings.font.size">
        <source>Font size</source>
        <translation>글꼴 크기</translation>
    </message>
    <message id="settings.notify.enabled">
        <source>Claude notifications</source>
        <translation>Claude 알림</translation>
    </message>
    <message id="settings.notify.sound">
        <source>Notification sound</source>
        <translation>알림 소리</translation>
    </message>
    <message id="settings.notify.whenVisible">
        <source>Notify for the pane in view too</source>
        <translation>보고 있는 패널도 알림</translation>
    </message>
    <message id="settings.reset">
        <source>Reset to defaults</source>
        <translation>기본값으로 되돌리기</translation>
    </message>
    <message id="settings.section.font">
        <source>Font</source>
        <translation>글꼴</translation>
    </message>
    <message id="settings.section.notify">
        <source>Notifications</source>
        <translation>알림</translation>
    </message>
    <message id="settings.title">
        <source>Settings</source>
        <translation>설정</translation>
    </message>
    <message id="settings.window.padding">
        <source>Window padding</source>
        <translation>창 여백</translation>
    </message>
</context>
</TS>
