#pragma once

// What every job of the tool modules shares: one guarded run that turns any failure into
// the user's message and removes the partial output, and the phases of the progress list.

#include <functional>

#include "outside/basecore/cmeter_info.h"
#include "platform/cstring.h"

class CRDPLayer;

/// Runs body(). On any failure: the current task is marked failed, the user is told in a
/// box owned by the progress window (nothing for the user's stop, code 11), the job is
/// marked failed (DeleteOnClose) and the partial output `out` is removed. When a file the
/// job read was cut short by another program meanwhile, the user is told that, naming the
/// file, whatever the failure's own text. True when body() finished.
bool RunGuarded(CMeterInfo& meter, const CString& caption, CRDPLayer& out, const std::function<void()>& body);

/// Tells the user of a failure outside RunGuarded (an input that cannot be opened) and
/// marks the job failed; a cut input is told as RunGuarded tells it.
void ReportJobFailure(CMeterInfo& meter, const CString& caption, const CString& text);

/// Why the input at `path` cannot be opened, as the viewer tells it, on a line of its own (it
/// follows the tool's words naming the input). Call it right after the failed opening, before
/// anything else: that call's error is part of the reason.
CString InputOpenFailureReason(const char* path);

/// Gives an input opened read-only the statistics its file does not store (a file without
/// a statistics block): computed in memory, as a viewer does, with the meter's progress and
/// stop; the file stays as it is. Throws the layer's error when they cannot be computed.
void EnsureStatistics(CRDPLayer& in, CMeterInfo& meter);

/// One phase of a job: task `task` becomes current and processing, work() runs, the task
/// is complete. A throw leaves the task processing for RunGuarded to mark failed.
template <class Work>
void Phase(CMeterInfo& meter, int task, Work&& work)
{
    meter.SetCurrentTask(task);
    meter.SetProcessingState(-1);
    work();
    meter.SetCompleteState(-1);
}
