#pragma once
// Reading an inotify descriptor (opened non-blocking) until it has nothing
// more, one event at a time.

#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

namespace korvid {

template <typename OnEvent>
void readInotifyEvents(int fd, OnEvent&& onEvent) {
    alignas(inotify_event) char buffer[32 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + event->len;
            onEvent(*event);
        }
    }
}

} // namespace korvid
