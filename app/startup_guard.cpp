#include "app/startup_guard.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "app/app_resources.h"
#include "platform/app/win_app.h"
#include "platform/kernel/file_mapping.h"
#include "platform/window/modal.h"
#include "platform/window/wnd.h"
#include "viewer/core/fault_names.h"

namespace {

// The handler may only use what is async-signal-safe: the texts are copied into these
// buffers before the handlers are installed.
char g_prefix[256];
char g_suffix[256];
// The handler's own stack, so that a stack overflow is reported too.
alignas(16) char g_faultStack[64 * 1024];

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

unsigned FaultCodeOf(int signal, const siginfo_t* info)
{
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
            return kFaultAccessViolation;
        case SIGILL:
            return kFaultIllegalInstruction;
        case SIGFPE:
            switch (info ? info->si_code : 0) {
                case FPE_INTDIV:
                    return kFaultIntDivideByZero;
                case FPE_INTOVF:
                    return kFaultIntOverflow;
                case FPE_FLTDIV:
                    return kFaultFltDivideByZero;
                case FPE_FLTOVF:
                    return kFaultFltOverflow;
                case FPE_FLTUND:
                    return kFaultFltUnderflow;
                case FPE_FLTRES:
                    return kFaultFltInexactResult;
                case FPE_FLTINV:
                    return kFaultFltInvalidOperation;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

void WriteAll(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// What was installed for each guarded signal before the guard: a fault the guard no longer
// reports goes there.
struct sigaction g_before[std::size(kGuardedSignals)]{};
std::atomic<bool> g_reporting{false};

void PassOn(int signal, siginfo_t* info, void* context)
{
    for (std::size_t i = 0; i < std::size(kGuardedSignals); ++i) {
        if (kGuardedSignals[i] != signal) continue;
        const struct sigaction& before = g_before[i];
        if (before.sa_flags & SA_SIGINFO) {
            if (before.sa_sigaction) return before.sa_sigaction(signal, info, context);
        } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler) {
            return before.sa_handler(signal);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void OnFault(int signal, siginfo_t* info, void* context)
{
    // A view of a file that another program cut short is the file views' to mend, during the
    // start as after it: the read goes on and its reader reports the file as damaged.
    if (signal == SIGBUS && RecoverCutFileView(info ? info->si_addr : nullptr)) return;
    // A handler installed over this one after the start chains to it: past the start, a
    // fault goes where it would have gone without the guard.
    if (!g_reporting.load(std::memory_order_acquire)) return PassOn(signal, info, context);
    WriteAll(g_prefix);
    WriteAll(FaultName(FaultCodeOf(signal, info)));
    WriteAll(g_suffix);
    WriteAll("\n");
    ::_exit(1);
}

bool IsOurs(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == OnFault;
}

// Installs the fault handlers for its lifetime. Afterwards it puts back what it found only
// for the signals whose handler is still its own: a handler installed over it meanwhile (and
// chaining to it) stays, and this one then passes faults on as if it had never been there.
class FaultHandlers {
public:
    FaultHandlers()
    {
        // The views' handler goes in first, so that it lies under this one and comes back
        // when the guard ends, whenever the first view of a file is made.
        GuardFileViews();
        m_stack.ss_sp = g_faultStack;
        m_stack.ss_size = sizeof(g_faultStack);
        m_stack.ss_flags = 0;
        m_haveStack = ::sigaltstack(&m_stack, &m_previousStack) == 0;
        struct sigaction action {};
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        m_wasReporting = g_reporting.exchange(true, std::memory_order_acq_rel);
        for (std::size_t i = 0; i < std::size(kGuardedSignals); ++i) {
            ::sigaction(kGuardedSignals[i], &action, &m_previous[i]);
            if (!IsOurs(m_previous[i])) g_before[i] = m_previous[i];
        }
    }
    ~FaultHandlers()
    {
        for (std::size_t i = 0; i < std::size(kGuardedSignals); ++i) {
            struct sigaction current {};
            if (::sigaction(kGuardedSignals[i], nullptr, &current) == 0 && IsOurs(current))
                ::sigaction(kGuardedSignals[i], &m_previous[i], nullptr);
        }
        g_reporting.store(m_wasReporting, std::memory_order_release);
        if (m_haveStack) ::sigaltstack(&m_previousStack, nullptr);
    }
    FaultHandlers(const FaultHandlers&) = delete;
    FaultHandlers& operator=(const FaultHandlers&) = delete;

private:
    struct sigaction m_previous[std::size(kGuardedSignals)]{};
    stack_t m_stack{};
    stack_t m_previousStack{};
    bool m_haveStack = false;
    bool m_wasReporting = false;
};

void CopyText(char (&buffer)[256], const CString& text)
{
    std::strncpy(buffer, text.c_str(), sizeof(buffer) - 1);
    buffer[sizeof(buffer) - 1] = '\0';
}

}  // namespace

CString StartupErrorText(const CString& prefix, unsigned faultCode)
{
    CString suffix;
    suffix.LoadString(IDS_STARTUP_CLOSE);
    return prefix + FaultName(faultCode) + suffix;
}

BOOL RunStartupGuarded(const CString& prefix, const std::function<BOOL()>& steps)
{
    CString suffix;
    suffix.LoadString(IDS_STARTUP_CLOSE);
    CopyText(g_prefix, prefix);
    CopyText(g_suffix, suffix);
    try {
        FaultHandlers handlers;
        return steps();
    } catch (...) {
        // A language exception has no fault code, so its message names none.
        CWnd* owner = AfxGetMainWnd();
        ::MessageBox(SafeHwnd(owner), StartupErrorText(prefix, 0), "Tarvenix", MB_OK | MB_TOPMOST);
        return FALSE;
    }
}
