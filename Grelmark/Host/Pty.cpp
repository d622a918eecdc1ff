#include "Grelmark/Host/Pty.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace grelmark {

namespace {

bool holdsNul(const std::string& s) {
    return s.find('\0') != std::string::npos;
}

// Everything the child needs, built before fork: between fork and exec the
// child may only make async-signal-safe calls, so it must not allocate.
struct ExecPlan {
    std::vector<char*> argv;
    std::vector<char*> envp;
    const char* executable = nullptr;
    const char* directory = nullptr;
    int fallbackDescriptorLimit = 0;
    sigset_t noSignals{};
};

int descriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 16;
    return limit.rlim_cur > (1u << 20) ? (1 << 20) : static_cast<int>(limit.rlim_cur);
}

std::vector<char*> cStringArray(const std::vector<std::string>& strings) {
    std::vector<char*> array;
    array.reserve(strings.size() + 1);
    for (const auto& s : strings)
        array.push_back(const_cast<char*>(s.c_str()));
    array.push_back(nullptr);
    return array;
}

// Child side: descriptors inherited by accident (opened elsewhere in this
// process without close-on-exec) must not reach the program.
void closeDescriptorsAbove2(int fallbackLimit) {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
#endif
    const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // Raw getdents64 rather than readdir: readdir allocates.
        struct LinuxDirent64 {
            std::uint64_t ino;
            std::int64_t off;
            unsigned short reclen;
            unsigned char type;
            char name[1];
        };
        alignas(8) char buffer[4096];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
                offset += entry->reclen;
                int fd = 0;
                bool numeric = entry->name[0] != '\0';
                for (const char* c = entry->name; *c != '\0'; ++c) {
                    if (*c < '0' || *c > '9')
                        numeric = false;
                    else
                        fd = fd * 10 + (*c - '0');
                }
                if (numeric && fd > 2 && fd != dir) ::close(fd);
            }
        }
        ::close(dir);
        return;
    }
    for (int fd = 3; fd < fallbackLimit; ++fd)
        ::close(fd);
}

[[noreturn]] void execInChild(const ExecPlan& plan) {
    // Dispositions first, then the mask: a signal unblocked while a parent's
    // handler is still installed would run that handler in the child.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &defaultAction, nullptr);
    ::sigprocmask(SIG_SETMASK, &plan.noSignals, nullptr);

    closeDescriptorsAbove2(plan.fallbackDescriptorLimit);
    if (plan.directory != nullptr && ::chdir(plan.directory) != 0) {
        // Staying in the inherited directory is the better outcome than failing.
    }
    ::execve(plan.executable, plan.argv.data(), plan.envp.data());
    ::_exit(127);
}

} // namespace

std::optional<PtyChild> PseudoTerminalHelpers::forkAndExec(const std::string& executable,
                                                           const std::vector<std::string>& args,
                                                           const std::vector<std::string>& env,
                                                           const std::optional<std::string>& currentDirectory,
                                                           const winsize& windowSize) {
    if (holdsNul(executable) || (currentDirectory && holdsNul(*currentDirectory))) return std::nullopt;
    for (const auto& list : {&args, &env})
        for (const auto& s : *list)
            if (holdsNul(s)) return std::nullopt;

    ExecPlan plan;
    plan.argv = cStringArray(args);
    plan.envp = cStringArray(env);
    plan.executable = executable.c_str();
    plan.directory = currentDirectory ? currentDirectory->c_str() : nullptr;
    plan.fallbackDescriptorLimit = descriptorLimit();
    sigemptyset(&plan.noSignals);

    // Blocking every signal across fork keeps this process's handlers from
    // running in the child before it has reset them.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);

    int master = -1;
    winsize size = windowSize;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) execInChild(plan);

    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        errno = forkError;
        return std::nullopt;
    }

    // forkpty gives no way to ask for close-on-exec; set it before anything
    // else so that programs we start later do not inherit this terminal.
    ::fcntl(master, F_SETFD, ::fcntl(master, F_GETFD) | FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return PtyChild{pid, master};
}

bool PseudoTerminalHelpers::setWinSize(int masterFd, const winsize& windowSize) {
    winsize size = windowSize;
    return ::ioctl(masterFd, TIOCSWINSZ, &size) == 0;
}

} // namespace grelmark
