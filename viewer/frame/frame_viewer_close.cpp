// Whether and how a viewer frame may close: the save questions, the frame jobs that ask
// them off the user-interface thread, and taking every layer and tool window away.

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "outside/basecore/job_error.h"
#include "outside/basecore/rdp_except.h"
#include "outside/basecore/thread_runner.h"
#include "platform/frame/control_bar.h"
#include "platform/window/modal.h"
#include "platform/window/ui_thread.h"
#include "platform/window/wnd.h"
#include "viewer/analysis/hist_frame.h"
#include "viewer/analysis/value_grid_pane.h"
#include "viewer/analysis/scale_mark_wnd.h"
#include "viewer/core/fault_names.h"
#include "viewer/frame/frame_viewer.h"
#include "viewer/frame/frame_viewer_internal.h"
#include "viewer/frame/save_changes_dlg.h"

using frame_files::OnUi;

namespace {

constexpr const char* kSaveQuestion = "Save changes ?";
constexpr const char* kComputingStatistics = "Computing statisticses ...";
constexpr const char* kNoFileTitle = "Viewer: no file";

/// A frame job's record: the action to take when the close check allows it.
struct FrameJob {
    int code;
    CFrameViewer* frame;
    HWND hwnd;
    std::atomic<int>* running;  ///< the frame's record of the job that runs
};

const char* FrameJobTitle(int code)
{
    switch (code) {
        case kJobCloseView:
            return "CloseView";
        case kJobButtonNew:
            return "ButtonNew";
        case kJobButtonLoad:
            return "ButtonLoad";
        case kJobDestroyWindow:
            return "DestroyWindow";
        case kJobButtonLoadRgb:
            return "ButtonLoadRGB";
        case kJobButtonSave:
            return "ButtonSave";
        case kJobSaveAs:
            return "SaveAs";
        default:
            return "";
    }
}

// The frame outlives the job: its window is destroyed only after the job has reported (the
// meter defers a close until then), and the verdict goes by handle, so a window gone
// meanwhile simply never receives it.
void FrameJobProc(void* arg, CMeterInfoBase*)
{
    std::unique_ptr<FrameJob> job(static_cast<FrameJob*>(arg));
    int allowed = 0;
    try {
        if (job->code == kJobButtonSave)
            job->frame->SaveOnJob();
        else if (job->code == kJobSaveAs)
            job->frame->SaveAs(CString());
        else
            allowed = job->frame->ClosePermission(job->code);
    } catch (...) {
        // A save that failed by other means than the ones it tells itself is told here: the
        // change stays pending, and the user knows the file was not written.
        CString text;
        const int code = CatchEscaped(text);
        const bool saving = job->code == kJobButtonSave || job->code == kJobSaveAs;
        if (saving && code != RDP_ERROR_CANCEL)
            basecore::ShowJobError(nullptr, text + "\nThe file was left as it was.", "Viewer");
    }
    job->frame->FreezForInput(0);
    *job->running = 0;
    if (allowed) ::PostMessage(job->hwnd, WM_CLOSEALLOWED, WPARAM(job->code), 0);
}

}  // namespace

namespace frame_files {

void ReportFault(CFrameViewer& frame, CWnd* parent, int notifyId)
{
    if (parent) ::PostMessage(parent->GetSafeHwnd(), WM_VIEWER, WPARAM(notifyId), 3);
    frame.FreezForInput(0);
    // Called inside the handler that caught the fault: the report says what it was.
    ::MessageBox(nullptr, FaultTextOf(std::current_exception()), "Viewer", MB_SYSTEMMODAL);
}

}  // namespace frame_files

INT_PTR CFrameViewer::AskSaveChanges(UINT* kept)
{
    *kept = 0;
    struct Question {
        bool ask = false;
        CString caption;
        UINT pending = 0;
    };
    const Question q = OnUi([this] {
        Question r;
        CVirtualView* view = m_ViewRect.GetActiveView();
        if (!view || !view->GetLayer(1)) return r;
        r.ask = m_nPendingSaves != 0;
        r.caption = view->GetFileName(1);
        r.pending = m_nPendingSaves;
        return r;
    });
    if (!q.ask) return IDNO;

    return OnUi([&]() -> INT_PTR {
        CSaveChangesDlg dlg(this);
        dlg.SetQuestion(kSaveQuestion);
        dlg.SetCaption(q.caption);
        if (q.pending & kSavePalette) dlg.AddLine(kChangePalette, "Palette");
        if (q.pending & kSaveLogicalCoords) dlg.AddLine(kChangeLogicalCoords, "Logical coordinates");
        if (q.pending & kSaveProperties) dlg.AddLine(kChangeProperties, "File Properties");
        if (q.pending & kSaveData) dlg.AddLine(kChangeData, "Data changes");
        const INT_PTR result = dlg.DoModal();
        if (result != IDYES && result != IDNO) return IDCANCEL;  // Cancel, or a dialog not shown
        if (result == IDYES) {
            if (dlg.IsChecked(kChangePalette)) *kept |= kSavePalette;
            if (dlg.IsChecked(kChangeLogicalCoords)) *kept |= kSaveLogicalCoords;
            if (dlg.IsChecked(kChangeProperties)) *kept |= kSaveProperties;
            if (dlg.IsChecked(kChangeData)) *kept |= kSaveData;
        }
        return result;
    });
}

int CFrameViewer::VerifySaveChanges()
{
    UINT kept = 0;
    if (AskSaveChanges(&kept) == IDCANCEL) return 0;
    OnUi([&] { m_nPendingSaves = kept; });
    return 1;
}

CFrameViewer::CloseAnswer CFrameViewer::AskClose()
{
    CloseAnswer answer;
    if (IsNewFile()) {
        answer.newFile = true;
        const int choice = OnUi([this] {
            CString title;
            GetWindowText(title);
            return ::MessageBox(GetSafeHwnd(), kSaveQuestion, title, MB_YESNOCANCEL | MB_ICONQUESTION);
        });
        if (choice == IDNO) return answer;
        if (choice == IDYES) answer.path = AskSavePath("New File.rdp");
        answer.keep = answer.path.IsEmpty();
        answer.save = answer.keep ? 0u : OnUi([this] { return m_nPendingSaves | kSaveData; });
        return answer;
    }
    answer.keep = AskSaveChanges(&answer.save) == IDCANCEL;
    return answer;
}

int CFrameViewer::CarryOutClose(const CloseAnswer& answer)
{
    if (answer.keep) return 0;
    OnUi([&] { m_nPendingSaves = answer.save; });
    // Nothing left to write: the user said No or unchecked every line.
    if (!answer.save) return 1;
    if (answer.newFile || (answer.save & kSaveData)) {
        FreezForInput(1);
        OnUi([this] { m_wndStatusBar.SetPaneText(0, kComputingStatistics); });
    }
    if (answer.newFile) return SaveTo(answer.path) ? 1 : 0;
    return Save() ? 1 : 0;
}

int CFrameViewer::ClosePermission(int /*code*/)
{
    const bool singleBand = OnUi([this] { return frame_files::ActiveSingleBand(m_ViewRect) != nullptr; });
    if (!singleBand) return 1;
    // At the program's exit the question was asked before anything closed.
    const std::optional<CloseAnswer> asked =
        OnUi([this] { return std::exchange(m_ExitAnswer, std::nullopt); });
    return CarryOutClose(asked ? *asked : AskClose());
}

std::vector<CFrameViewer*>& CFrameViewer::Frames()
{
    static std::vector<CFrameViewer*> frames;
    return frames;
}

namespace {

// The layers refused at the descriptor limit and not told yet, and whether their box is due.
std::vector<CString> g_refusedLayers;
bool g_refusedBoxDue = false;
// How long the box waits for viewers still loading their first layer before it looks again.
constexpr UINT kRefusedBoxRetry = 100;
// Past this many, the box names the first ones and counts the rest.
constexpr std::size_t kMostRefusedNamed = 24;

}  // namespace

void CFrameViewer::TellRefusedLayer(const CString& file)
{
    g_refusedLayers.push_back(file);
    if (std::exchange(g_refusedBoxDue, true)) return;
    // Shown from the loop, not from the refused viewer's handler: nothing waits inside it.
    platform::PostToUiThread([] { ShowRefusedLayers(); });
}

void CFrameViewer::ShowRefusedLayers()
{
    // Layers of the same start still loading may be refused too: they join this box.
    for (CFrameViewer* frame : Frames()) {
        if (frame->m_bOpenedForFile && frame->m_nFrozen) {
            ::SetTimer(nullptr, 0, kRefusedBoxRetry, [](HWND, UINT, UINT_PTR id, DWORD) {
                ::KillTimer(nullptr, id);
                ShowRefusedLayers();
            });
            return;
        }
    }
    const std::vector<CString> files = std::exchange(g_refusedLayers, {});
    g_refusedBoxDue = false;
    if (files.empty()) return;
    CString reason;
    reason.LoadString(IDS_VIEWER_TOO_MANY_FILES);
    CString text = "Error opening file !\n" + reason + "\n";
    for (std::size_t i = 0; i < files.size() && i < kMostRefusedNamed; ++i) text += "\n" + files[i];
    if (files.size() > kMostRefusedNamed) {
        CString more;
        more.Format("\n... and %d more", int(files.size() - kMostRefusedNamed));
        text += more;
    }
    ::MessageBox(nullptr, text, "Viewer", MB_OK | MB_ICONEXCLAMATION);
}

int CFrameViewer::AskCloseForExit()
{
    // A frame may close while another's question is open: each is looked up again.
    const std::vector<CFrameViewer*> frames = Frames();
    for (CFrameViewer* frame : frames) {
        if (std::find(Frames().begin(), Frames().end(), frame) == Frames().end()) continue;
        // A viewer whose own close or save runs decides by itself when it ends.
        if (!::IsWindow(frame->GetSafeHwnd()) || frame->m_bDestroying || frame->m_nFrameJob.load()) continue;
        if (!frame_files::ActiveSingleBand(frame->m_ViewRect)) continue;
        if (!frame->m_nPendingSaves && !frame->IsNewFile()) continue;
        CloseAnswer answer = frame->AskClose();
        if (answer.keep) {
            ForgetExitAnswers();
            return 0;
        }
        if (std::find(Frames().begin(), Frames().end(), frame) != Frames().end())
            frame->m_ExitAnswer = std::move(answer);
    }
    return 1;
}

void CFrameViewer::ForgetExitAnswers()
{
    for (CFrameViewer* frame : Frames()) frame->m_ExitAnswer.reset();
}

int CFrameViewer::CloseAll()
{
    LeaveShownPicture();
    m_ViewRect.CloseAll();
    SetStatusPaneTexts("", "", "", "");
    EnableMenuItems(0, int(kMenuAll));
    EnableMenuItems(1, int(kMenuNewOpen | kMenuOpenRgb));
    SetWindowText(kNoFileTitle);
    return 1;
}

void CFrameViewer::LeaveShownPicture()
{
    if (m_pValueGrid && IsTableShown()) {
        m_pValueGrid->CloseAll();
        if (m_pImageMenu) SetNewMenu(m_pImageMenu);
        SetPaletteIamgeToolBar();
        m_pValueGrid->SetDlgCtrlID(int(AFX_IDW_PANE_FIRST + 1));
        m_ViewRect.SetDlgCtrlID(int(AFX_IDW_PANE_FIRST));
        m_pValueGrid->ShowWindow(SW_HIDE);
        m_ViewRect.ShowWindow(SW_SHOW);
        RecalcLayout();
    }
    // A histogram job reads the layers that go now.
    if (m_pHistFrame) m_pHistFrame->StopCalcHist();

    // Each tool window goes the way its toggle takes it away.
    struct Toggle {
        UINT flag;
        void (CFrameViewer::*off)();
    };
    static constexpr Toggle kToggles[] = {
        {kFrameColorCorrection, &CFrameViewer::OnButtonAdjust},
        {kFrameHistogram, &CFrameViewer::OnButtonViewerHist},
        {kFramePointer, &CFrameViewer::OnButtonPointer},
        {kFrameLogicalCoords, &CFrameViewer::OnButtonPropertyChange},
        {kFramePalette, &CFrameViewer::OnButtonPalette},
        {kFrameDataInfo, &CFrameViewer::OnButtonViewerInfo},
        {kFrameScale, &CFrameViewer::OnMenuScale},
    };
    for (const Toggle& t : kToggles)
        if (m_nFlags & t.flag) (this->*t.off)();
    // The measure button only switches measuring on; another tool ends it.
    if (m_nFlags & kFrameMeasure) {
        m_ViewRect.RemoveMeasure();
        OnButtonArrowCursor();
        m_nFlags &= ~kFrameMeasure;
    }

    m_nMenuFlags &= ~kMenuComplex;
    m_nPendingSaves = 0;
    m_CurrentFile = decltype(m_CurrentFile)();
    m_ReadStamp = platform::FileStamp();
}

BOOL CFrameViewer::DestroyWindow()
{
    if (m_bDestroying || !::IsWindow(GetSafeHwnd())) return CFrameWnd::DestroyWindow();
    // A close check that is asking already decides; another request would ask twice.
    if (m_nFrameJob.load()) return FALSE;
    // A job of the viewer runs on its layers: stop it, and close once it has reported.
    if (m_MeterInfo.StopForClose()) return FALSE;
    // No to the exit's question: nothing is written and nothing asked again.
    if (m_ExitAnswer && !m_ExitAnswer->keep && !m_ExitAnswer->save) {
        m_ExitAnswer.reset();
        m_nPendingSaves = 0;
    }
    if (!m_nPendingSaves) {
        CloseAll();
        return CFrameWnd::DestroyWindow();
    }
    StartFrameJob(kJobDestroyWindow);
    return FALSE;
}

void CFrameViewer::StartFrameJob(int code)
{
    // One job at a time: the meter and the frozen frame belong to it.
    if (m_nFrameJob.load() || m_MeterInfo.IsRunning()) return;
    auto* job = new FrameJob{code, this, GetSafeHwnd(), &m_nFrameJob};
    m_nFrameJob = code;
    if (!Run(FrameJobTitle(code), FrameJobProc, &m_MeterInfo, job)) {
        delete job;
        m_nFrameJob = 0;
    }
}

LRESULT CFrameViewer::OnCloseAllowed(WPARAM wParam, LPARAM)
{
    switch (int(wParam)) {
        case kJobCloseView:
            CloseAll();
            break;
        case kJobButtonNew:
            ButtonNew();
            break;
        case kJobButtonLoad:
            ButtonLoad();
            break;
        case kJobDestroyWindow:
            return CFrameWnd::DestroyWindow();
        case kJobButtonLoadRgb:
            ButtonLoadRGB();
            break;
        default:
            break;
    }
    return 1;
}
