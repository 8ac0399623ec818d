#pragma once

// The thread runner: every long piece of work runs on a worker thread started here.
//
// Jobs with a meter get the progress window (title, tasks, text, bar, Stop). The user's
// Stop makes the job's next progress call raise the cancel error (code 11). When the
// worker has returned, the runner closes the window and, on the user-interface thread,
// calls the completion function if the job succeeded. A job counts as failed when an
// exception left the worker, when it was cancelled, when it put a task in the error
// state or when it called DeleteOnClose. After a failed job the completion function is
// not called and the completion parameter is disposed of instead: deleted as the type
// it was passed as (typed form below) or handed to the given disposer.
//
// Every job and every RunEx thread runs with a read watch of its own
// (platform/kernel/read_watch.h): when a file it read through a view was cut short by another
// program meanwhile, its row driver runs and its atomic writes fail with code 10 and the
// viewer's words naming the file, and that is also what the user is told of any other
// failure that followed. A job with the runner's meter is asked once more when its worker
// returns: a cut it read fails it then, told as above, and its completion does not run.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "outside/basecore/thread_list.h"
#include "platform/kernel/pause_gate.h"
#include "platform/kernel/read_watch.h"
#include "platform/kernel/threads.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMeterInfoBase;
class CMeterInfo;

/// A thread started by the runner. It frees itself on the user-interface thread after
/// its work has ended; callers keep no pointer to it beyond a meter's job.
class CThread {
public:
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    const CString& GetTitle() const { return m_title; }
    int GetPriority() const { return m_priority; }

    /// Holds the thread at its next pause gate (a meter's progress call) until ResumeThread.
    void SuspendThread();
    void ResumeThread();
    /// Called by meters on the worker's thread: waits while the thread is suspended.
    /// Does nothing on threads the runner did not start.
    static void PauseGate();
    /// Waits until `threads` threads are held by the suspension, at most `milliseconds`;
    /// true when they are. For a controller that must know the work has stopped.
    bool WaitUntilHeld(int threads, DWORD milliseconds) const
    {
        return m_gate.WaitUntilBlocked(threads, milliseconds);
    }
    /// The runner's thread this code runs on, or null.
    static CThread* GetCurrent();
    /// For tests: `hook` (null: none) is called on a runner's thread at every pause gate it
    /// passes, just before the gate, so that a test can hold a job at a chosen progress call
    /// (GetCurrent()->SuspendThread()) without timing.
    static void SetGateHook(void (*hook)());

private:
    friend struct ThreadLauncher;
    CThread(CString title, int priority);
    bool Start();
    void Body();

    CString m_title;
    int m_priority;
    std::thread m_thread;
    platform::PauseGate m_gate;
    std::function<void()> m_work;      // on the worker thread
    std::function<void()> m_finished;  // on the user-interface thread, after the worker
};

// Every form returns the started thread, or null when no worker was given or the system
// gave no thread (a job that never ran counts as failed: its completion parameter is
// disposed of; its own record stays with the caller).

using JobProc = void (*)(void* arg);
using MeterJobProc = void (*)(void* arg, CMeterInfo* meter);
using BaseMeterJobProc = void (*)(void* arg, CMeterInfoBase* meter);
using FinishProc = void (*)(void* finishArg);
using FinishDisposer = void (*)(void* finishArg);
using ThreadProc = UINT (*)(LPVOID arg);

/// Runs worker(arg) on a new thread without a meter.
CThread* Run(const char* title, JobProc worker, void* arg);
/// Runs worker(arg, meter) on a new thread with the progress window titled `title`.
CThread* Run(const char* title, MeterJobProc worker, void* arg);
/// As above; after a successful job calls finish(finishArg) on the user-interface thread,
/// after a failed or cancelled one calls dispose(finishArg) there instead (when given).
CThread* Run(const char* title, MeterJobProc worker, void* arg, FinishProc finish, void* finishArg,
             FinishDisposer dispose);
/// The form processing jobs use: `finishArg` is owned by `finish` after a successful job
/// and deleted as a `P` after a failed or cancelled one.
template <class P>
CThread* Run(const char* title, MeterJobProc worker, void* arg, FinishProc finish, P* finishArg)
{
    static_assert(!std::is_void_v<P>,
                  "pass the completion parameter as its own type, or give Run a disposer");
    return Run(title, worker, arg, finish, static_cast<void*>(finishArg),
               [](void* p) { delete static_cast<P*>(p); });
}
inline CThread* Run(const char* title, MeterJobProc worker, void* arg, FinishProc finish, std::nullptr_t)
{
    return Run(title, worker, arg, finish, static_cast<void*>(nullptr), nullptr);
}
/// Runs worker(arg, meter) with the caller's meter: shows it, gives it the thread before
/// the job starts and reports the job's end (JobFinished) on the job's thread.
CThread* Run(const char* title, BaseMeterJobProc worker, CMeterInfoBase* meter, void* arg);

/// Starts proc(arg) on a bare thread at `priority` (THREAD_PRIORITY_IDLE, -15, for previews).
CThread* RunEx(ThreadProc proc, void* arg, int priority);

/// The read watch a job reads through: the row driver and the atomic writer refuse what it
/// read of a file another program cut short meanwhile, and the job fails with the core
/// library's error naming that file. The runner gives one to every job and preview.
std::shared_ptr<platform::ReadWatch> NewJobReadWatch();

/// Inside a catch: the code of what escaped a worker (RDP_ERROR_PROCESS for anything but the
/// error exception, which it frees) and its text in `text`, as the runner reports it. For work
/// that tells its own failures instead of letting them escape.
int CatchEscaped(CString& text);

/// How many threads of the runner have not ended yet (a thread ends after its
/// completion has run on the user-interface thread).
int GetRunningThreadCount();
