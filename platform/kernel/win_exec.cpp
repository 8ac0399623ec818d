#include "platform/kernel/win_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <mutex>

#include "platform/kernel/descriptor_reserve.h"
#include "platform/last_error.h"

extern char** environ;

namespace {

std::mutex& HookMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<UINT(const std::vector<std::string>&, UINT)>& Hook()
{
    static std::function<UINT(const std::vector<std::string>&, UINT)> hook;
    return hook;
}

constexpr UINT kStarted = 33;

}  // namespace

namespace platform {

std::vector<std::string> SplitCommandLine(const char* commandLine)
{
    std::vector<std::string> parts;
    if (!commandLine) return parts;
    std::string part;
    bool inPart = false, quoted = false;
    for (const char* c = commandLine; *c; ++c) {
        if (*c == '"') {
            quoted = !quoted;
            inPart = true;  // "" is an empty argument
        } else if ((*c == ' ' || *c == '\t') && !quoted) {
            if (inPart) parts.push_back(std::move(part));
            part.clear();
            inPart = false;
        } else {
            part += *c;
            inPart = true;
        }
    }
    if (inPart) parts.push_back(std::move(part));
    return parts;
}

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    // Everything the child needs is made before the fork: between fork and exec it may only
    // make system calls (another thread may hold the allocator's lock).
    std::vector<std::string> parts{program};
    parts.insert(parts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& part : parts) argv.push_back(part.data());
    argv.push_back(nullptr);
    rlimit limit{};
    const long long before = SoftOpenFileLimitBeforeRaise();
    const bool lower = before >= 0 && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
                       static_cast<rlim_t>(before) < limit.rlim_cur;
    if (lower) limit.rlim_cur = static_cast<rlim_t>(before);
    sigset_t none;
    sigemptyset(&none);
    int report[2];  // the grandchild's errno when its exec fails; closed by a successful one
    if (::pipe2(report, O_CLOEXEC) != 0) return false;

    const pid_t child = ::fork();
    if (child == 0) {
        // The child starts the program in a grandchild and ends at once: the program is
        // adopted by init, so nobody has to reap it.
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            // Nothing was started: the report tells the caller so instead of an exit of 0.
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        if (grandchild > 0) ::_exit(0);
        ::setsid();
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (lower) ::setrlimit(RLIMIT_NOFILE, &limit);
        ::execve(argv[0], argv.data(), environ);
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    bool started = false;
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        int error = 0;
        ssize_t got;
        while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        started = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
    }
    ::close(report[0]);
    return started;
}

void SetWinExecHook(std::function<UINT(const std::vector<std::string>&, UINT)> hook)
{
    std::lock_guard lock(HookMutex());
    Hook() = std::move(hook);
}

}  // namespace platform

UINT WinExec(LPCSTR commandLine, UINT show)
{
    const std::vector<std::string> parts = platform::SplitCommandLine(commandLine);
    std::function<UINT(const std::vector<std::string>&, UINT)> hook;
    {
        std::lock_guard lock(HookMutex());
        hook = Hook();
    }
    if (hook) return hook(parts, show);
    if (parts.empty() || parts[0].empty()) return ERROR_FILE_NOT_FOUND;

    const QString name = QString::fromStdString(parts[0]);
    const QString program = name.contains('/') ? (QFileInfo(name).isFile() ? name : QString())
                                               : QStandardPaths::findExecutable(name);
    if (program.isEmpty()) return ERROR_FILE_NOT_FOUND;
    return platform::StartDetachedProgram(program.toStdString(), {parts.begin() + 1, parts.end()})
               ? kStarted
               : ERROR_BAD_FORMAT;
}
