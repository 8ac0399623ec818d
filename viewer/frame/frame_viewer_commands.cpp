/*
 * Routes the viewer frame's menu, tool-bar and private-message traffic. kCommandRules decides when
 * each command id is enabled and what it shows checked. kToolRules and the rows in
 * FrameViewerCommands::Find decide what the command does, and OnUpdateCommand and OnFrameCommand
 * look both up by id. Tool windows are toggled through bits in m_nFlags, while bits in
 * m_nToolWindowsFailed grey commands whose window could not be made. The table (value grid) and
 * the picture (view window) trade the first pane id, and IsTableShown reads back which of them
 * holds it. OnViewer, OnDlgMessage, OnViewRectMessage and the control message in WindowProc answer
 * reports from jobs, tool dialogs and the view window by updating flags, pending-save bits, menus
 * and tool windows.
 */
#include <iterator>
#include <memory>
#include <utility>

#include "outside/basecore/help_system.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/huebook/select_huebook_dlg.h"
#include "viewer/analysis/color_correction_dlg.h"
#include "viewer/analysis/coord_pointer_dlg.h"
#include "viewer/analysis/data_info_dlg.h"
#include "viewer/analysis/find_dlg.h"
#include "viewer/analysis/find_replace_value_dlg.h"
#include "viewer/analysis/hist_frame.h"
#include "viewer/analysis/hist_trim_dlg.h"
#include "viewer/analysis/logical_coords_dlg.h"
#include "viewer/analysis/scale_mark_wnd.h"
#include "viewer/analysis/value_grid_pane.h"
#include "viewer/analysis/file_properties_dlg.h"
#include "viewer/frame/frame_viewer.h"
#include "viewer/frame/frame_viewer_internal.h"

namespace {

/// The second pane id, which the hidden one of view window and value grid pane holds.
constexpr UINT kPaneSecond = AFX_IDW_PANE_FIRST + 1;

/// The viewer's help page, from the string table as every help topic is.
CString HelpPage()
{
    // Loaded on each call from the string table, so both callers (the help command and F1) always
    // pass the same page.
    CString page;
    page.LoadString(IDS_VIEWER_HELP_PAGE);
    return page;
}

/// Names of the complex components in the title.
constexpr const char* kComponentNames[] = {"Amplitude", "Phase", "Real", "Imaginary"};

/// The colour-map tag kept for each complex display mode.
constexpr int kModeTags[] = {501, 504, 502, 503};

// --- what decides the enabling and checking of a command -------------------------------------------

/// Conditions besides the menu flag bits.
enum class When {
    // Only the rule's menu bits decide; no other state is looked at.
    Always,
    Pending,        ///< a save is pending
    Selection,      ///< the view window (or the grid in the table view) holds a selection
    TableShown,     ///< the table view is shown
    TableMade,      ///< the table's pane is made or not tried yet (one that failed stays greyed)
    PictureShown,   ///< the picture view is shown
    GridLayerData,  ///< the value grid shows layer data
    HistogramWnd,   ///< the tool window is made or not tried yet (one that failed stays greyed)
    // These five, like HistogramWnd, grey their commands only after making the matching tool
    // window failed, read from the same bit in m_nToolWindowsFailed.
    CorrectionDlg,
    PointerDlg,
    LogicalDlg,
    DataInfoDlg,
    ScaleWnd,
    ScaleShown,  ///< the colour scale is shown
    SingleBand,  ///< a single-band layer is shown (the palette dialog is for those only)
};

/// What a command shows checked.
enum class Check {
    // SetCheck is not called for these rules, so the item's check state is left untouched.
    None,
    Flag,  ///< the frame flag `flag` is set
    TableShown,
    PictureShown,
    // Checked only while kMenuComplex is set and GetComplexMode(1) equals the rule's `flag`.
    Component,      ///< the complex component shown is `value`
    FullComponent,  ///< component 4, in the table view only
    // Follows m_bColoring, which ToggleColoring flips only in the table view.
    Coloring,
};

// One row of kCommandRules. OnUpdateCommand finds it by id and enables the command when every bit
// of `bits` is set in m_nMenuFlags and `when` holds, then sets the check from `check`. A zero
// `bits` makes the mask test always true, so only `when` decides, as for copy, find and paste.
struct CommandRule {
    UINT id;
    UINT bits;  ///< menu flag bits that must all be set
    When when;
    Check check;
    UINT flag;  ///< the frame flag (Check::Flag) or the component (Check::Component)
};

// clang-format off
constexpr CommandRule kCommandRules[] = {
    {ID_VIEWER_NEW,                 kMenuNewOpen,        When::Always,        Check::None,          0},
    {ID_VIEWER_OPEN,                kMenuNewOpen,        When::Always,        Check::None,          0},
    {ID_VIEWER_OPEN_RGB,            kMenuOpenRgb,        When::Always,        Check::None,          0},
    {ID_VIEWER_CLOSE,               kMenuImage,          When::Always,        Check::None,          0},
    {ID_VIEWER_FILE_PROPERTIES,     kMenuImage,          When::Always,        Check::None,          0},
    {ID_VIEWER_SAVE,                kMenuImage,          When::Pending,       Check::None,          0},
    {ID_VIEWER_SAVE_AS,             kMenuSaveAs,         When::Always,        Check::None,          0},
    {ID_VIEWER_EXPORT_BMP,          kMenuImage,          When::Always,        Check::None,          0},
    {ID_VIEWER_CENTER,              kMenuCenter,         When::Always,        Check::None,          0},
    {ID_VIEWER_CENTER_MENU,         kMenuCenter,         When::Always,        Check::None,          0},
    {ID_VIEWER_ZOOM_IN,             kMenuIncrease,       When::Always,        Check::None,          0},
    {ID_VIEWER_INCREASE,            kMenuIncrease,       When::Always,        Check::None,          0},
    {ID_VIEWER_ZOOM_IN_NOW,         kMenuIncrease,       When::Always,        Check::None,          0},
    {ID_VIEWER_ZOOM_OUT,            kMenuDecrease,       When::Always,        Check::None,          0},
    {ID_VIEWER_DECREASE,            kMenuDecrease,       When::Always,        Check::None,          0},
    {ID_VIEWER_ZOOM_OUT_NOW,        kMenuDecrease,       When::Always,        Check::None,          0},
    {ID_VIEWER_FIT_BUTTON,          kMenuFit,            When::Always,        Check::None,          0},
    {ID_VIEWER_FIT_WINDOW,          kMenuFit,            When::Always,        Check::None,          0},
    {ID_VIEWER_FIT_CONTEXT,         kMenuFit,            When::Always,        Check::None,          0},
    {ID_VIEWER_REAL_SCALE,          kMenuRealSize,       When::Always,        Check::None,          0},
    {ID_VIEWER_REAL_SIZE,           kMenuRealSize,       When::Always,        Check::None,          0},
    {ID_VIEWER_SCALE_1_1,           kMenuRealSize,       When::Always,        Check::None,          0},
    {ID_VIEWER_HISTOGRAM_BUTTON,    kMenuHistogram,      When::HistogramWnd,  Check::Flag,          kFrameHistogram},
    {ID_VIEWER_HISTOGRAM,           kMenuHistogram,      When::HistogramWnd,  Check::Flag,          kFrameHistogram},
    {ID_VIEWER_PROFILE_X,           kMenuProfileX,       When::Always,        Check::None,          0},
    {ID_VIEWER_PROFILE_X_MENU,      kMenuProfileX,       When::Always,        Check::None,          0},
    {ID_VIEWER_PROFILE_Y,           kMenuProfileY,       When::Always,        Check::None,          0},
    {ID_VIEWER_PROFILE_Y_MENU,      kMenuProfileY,       When::Always,        Check::None,          0},
    {ID_VIEWER_BRIGHTNESS_BUTTON,   kMenuBrightContrast, When::CorrectionDlg, Check::Flag,          kFrameColorCorrection},
    {ID_VIEWER_BRIGHT_CONTRAST,     kMenuBrightContrast, When::CorrectionDlg, Check::Flag,          kFrameColorCorrection},
    {ID_VIEWER_POINTER,             kMenuPointer,        When::Always,        Check::Flag,          kFramePointer},
    {ID_VIEWER_POINTER_DLG,         kMenuPointer,        When::PointerDlg,    Check::Flag,          kFramePointerDlg},
    {ID_VIEWER_DATA_INFO_BUTTON,    kMenuDataInfo,       When::DataInfoDlg,   Check::Flag,          kFrameDataInfo},
    {ID_VIEWER_DATA_INFO,           kMenuDataInfo,       When::DataInfoDlg,   Check::Flag,          kFrameDataInfo},
    {ID_VIEWER_SHOW_PALETTE,        kMenuPalette,        When::SingleBand,    Check::Flag,          kFramePalette},
    {ID_VIEWER_PALETTE,             kMenuPalette,        When::SingleBand,    Check::Flag,          kFramePalette},
    {ID_VIEWER_SCALE_PALETTE,       kMenuPalette,        When::SingleBand,    Check::Flag,          kFramePalette},
    {ID_VIEWER_SHOW_TABLE,          kMenuPalette,        When::TableMade,     Check::TableShown,    0},
    {ID_VIEWER_SHOW_IMAGE,          kMenuPalette,        When::Always,        Check::PictureShown,  0},
    {ID_VIEWER_LOGICAL_COORDS,      kMenuLogicalCoords,  When::LogicalDlg,    Check::Flag,          kFrameLogicalCoords},
    {ID_VIEWER_SCALE,               kMenuColorScale,     When::ScaleWnd,      Check::Flag,          kFrameScale},
    {ID_VIEWER_SCALE_HIDE,          0,                   When::ScaleShown,    Check::None,          0},
    {ID_VIEWER_HIST_TRIMMING,       kMenuHistTrimming,   When::Always,        Check::None,          0},
    {ID_VIEWER_FREEHAND_SELECTION,  kMenuFreehand,       When::Always,        Check::None,          0},
    {ID_VIEWER_POLYGON_SELECTION,   kMenuRectSelection,  When::Always,        Check::None,          0},
    {ID_VIEWER_RECT_SELECTION,      kMenuRectSelection,  When::Always,        Check::None,          0},
    {ID_VIEWER_MOVE_SELECTION,      kMenuMoveSelection,  When::Always,        Check::None,          0},
    {ID_VIEWER_COMPLEX_FULL,        kMenuComplex,        When::Always,        Check::FullComponent, 4},
    {ID_VIEWER_COMPLEX_REAL,        kMenuComplex,        When::Always,        Check::Component,     2},
    {ID_VIEWER_COMPLEX_IMAGINARY,   kMenuComplex,        When::Always,        Check::Component,     3},
    {ID_VIEWER_COMPLEX_MODULE,      kMenuComplex,        When::Always,        Check::Component,     0},
    {ID_VIEWER_COMPLEX_ARGUMENT,    kMenuComplex,        When::Always,        Check::Component,     1},
    {ID_VIEWER_MEASURE,             kMenuMeasure,        When::Always,        Check::Flag,          kFrameMeasure},
    {ID_VIEWER_SAVE_REGION,         kMenuRegion,         When::Selection,     Check::None,          0},
    {ID_VIEWER_REGION_STATISTICS,   kMenuRegion,         When::Selection,     Check::None,          0},
    {ID_VIEWER_REGION_PROPERTIES,   kMenuRegion,         When::Selection,     Check::None,          0},
    {ID_VIEWER_COPY,                0,                   When::Always,        Check::None,          0},
    {ID_VIEWER_FIND,                0,                   When::Always,        Check::None,          0},
    {ID_VIEWER_PASTE,               0,                   When::TableShown,    Check::None,          0},
    {ID_VIEWER_COPY_WITH_GRID,      0,                   When::PictureShown,  Check::None,          0},
    {ID_VIEWER_REPLACE,             0,                   When::GridLayerData, Check::None,          0},
    {ID_VIEWER_COLORING,            0,                   When::Always,        Check::Coloring,      0},
    {ID_VIEWER_HELP_CONTENTS,       0,                   When::Always,        Check::None,          0},
};
// clang-format on

const CommandRule* FindRule(UINT id)
{
    // Linear search; the first row with the id wins, so a duplicated id would leave later rows
    // unreachable. A null result makes OnUpdateCommand route the update on.
    for (const CommandRule& rule : kCommandRules)
        if (rule.id == id) return &rule;
    return nullptr;
}

/// The tool group: each tool's command ids, its tool mode, and whether it also releases the
/// selection buttons.
struct ToolRule {
    // The command that picks the tool; several ids can share one button, as the menu and tool-bar
    // forms of centre and the profiles do.
    UINT id;
    UINT button;  ///< the tool-bar button it presses
    // Passed to the view window's SetToolMode, or to the grid's SetToolCursor while the table is
    // shown.
    int mode;
    // When true, SelectTool also releases the five selection-tool buttons before pressing
    // `button`.
    bool selection;
};
// Searched by OnFrameCommand before the command rows, so an id found here acts only as a tool.
// ID_VIEWER_MEASURE is sent to OnButtonMeasure there, so its mode 13 reaches SelectTool only
// through that handler.
constexpr ToolRule kToolRules[] = {
    {ID_VIEWER_CENTER, ID_VIEWER_CENTER, 1, false},
    {ID_VIEWER_CENTER_MENU, ID_VIEWER_CENTER, 1, false},
    {ID_VIEWER_ZOOM_OUT, ID_VIEWER_ZOOM_OUT, 2, false},
    {ID_VIEWER_ZOOM_IN, ID_VIEWER_ZOOM_IN, 3, false},
    {ID_VIEWER_PROFILE_X, ID_VIEWER_PROFILE_X, 4, false},
    {ID_VIEWER_PROFILE_X_MENU, ID_VIEWER_PROFILE_X, 4, false},
    {ID_VIEWER_PROFILE_Y, ID_VIEWER_PROFILE_Y, 5, false},
    {ID_VIEWER_PROFILE_Y_MENU, ID_VIEWER_PROFILE_Y, 5, false},
    {ID_VIEWER_FREEHAND_SELECTION, ID_VIEWER_FREEHAND_SELECTION, 7, true},
    {ID_VIEWER_POLYGON_SELECTION, ID_VIEWER_POLYGON_SELECTION, 8, true},
    {ID_VIEWER_RECT_SELECTION, ID_VIEWER_RECT_SELECTION, 9, true},
    {ID_VIEWER_MOVE_SELECTION, ID_VIEWER_MOVE_SELECTION, 11, true},
    {ID_VIEWER_MEASURE, ID_VIEWER_MEASURE, 13, true},
};
// Released by every SelectTool call, so at most one of these stays pressed after it.
constexpr UINT kPlainToolButtons[] = {ID_VIEWER_CENTER, ID_VIEWER_ZOOM_IN, ID_VIEWER_ZOOM_OUT,
                                      ID_VIEWER_PROFILE_X, ID_VIEWER_PROFILE_Y};
// Released only when the chosen tool has `selection` set; picking a plain tool leaves a pressed
// selection button as it was.
constexpr UINT kSelectionToolButtons[] = {ID_VIEWER_FREEHAND_SELECTION, ID_VIEWER_POLYGON_SELECTION,
                                          ID_VIEWER_RECT_SELECTION, ID_VIEWER_MOVE_SELECTION,
                                          ID_VIEWER_MEASURE};

/// The record of a WM_VIEWER code that carries one (the sender allocated it).
std::unique_ptr<CViewNotify> TakeNotify(WPARAM wParam)
{
    // Takes ownership of the pointer in wParam, so the record is deleted when the returned pointer
    // goes out of scope. A zero wParam gives an empty pointer, which callers test before reading
    // m_nArg. Calling it and dropping the result, as OnViewer's codes 6 and 10 do, only frees the
    // record.
    return std::unique_ptr<CViewNotify>(reinterpret_cast<CViewNotify*>(wParam));
}

// Sends rather than posts, so the target has handled the message before the call returns; a null
// pointer or an object without a window is skipped.
void SendIfWindow(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (wnd && wnd->GetSafeHwnd()) wnd->SendMessage(message, wParam, lParam);
}

// Only shows or hides the window; the frame's flag bits that record the state are kept by the
// callers.
void ShowToolWindow(CWnd* wnd, bool show)
{
    if (wnd && wnd->GetSafeHwnd()) wnd->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// --- what a command does -----------------------------------------------------------------------------

/// What a command does to the frame it reached.
using FrameCommandAction = void (*)(CFrameViewer& frame, UINT id);

// A row of the table in FrameViewerCommands::Find: the command id and the function that runs it.
struct FrameCommandRow {
    UINT id;
    FrameCommandAction action;
};

}  // namespace

/// The frame's command actions: a friend of the frame, so that its rows reach what the
/// message map reaches.
struct FrameViewerCommands {
    /// Calls a member that takes no argument.
    template <void (CFrameViewer::*Member)()>
    static void Call(CFrameViewer& frame, UINT /*id*/)
    {
        (frame.*Member)();
    }

    /// Calls a member of the view window that takes no argument.
    template <void (CViewRect::*Member)()>
    static void CallView(CFrameViewer& frame, UINT /*id*/)
    {
        (frame.m_ViewRect.*Member)();
    }

    // Instantiated once per job number, so a row maps an id straight to StartFrameJob with a
    // constant.
    template <int Job>
    static void StartJob(CFrameViewer& frame, UINT /*id*/)
    {
        frame.StartFrameJob(Job);
    }

    // The numbers match the Check::Component rows of kCommandRules: 0 to 3 are single components,
    // and 4 is the full form that only the table applies.
    template <int Component>
    static void ShowComponent(CFrameViewer& frame, UINT /*id*/)
    {
        frame.ShowComplexComponent(Component);
    }

    // m_strPendingRecent is cleared first so that WindowProc, when the load job's WM_CLOSEALLOWED
    // arrives, takes the dialog way and not the recent-file way.
    static void OpenFile(CFrameViewer& frame, UINT /*id*/)
    {
        frame.m_strPendingRecent.Empty();  // a recent file the user was not allowed to open
        frame.StartFrameJob(kJobButtonLoad);
    }

    static void SaveAsCommand(CFrameViewer& frame, UINT /*id*/)
    {
        // The job starts here only when PreSave returns true. 14 is also the statistics report
        // kind on which OnViewer's code 9 starts kJobSaveAs.
        if (frame.PreSave(14)) frame.StartFrameJob(kJobSaveAs);
    }

    static void CopyWithGrid(CFrameViewer& frame, UINT /*id*/)
    {
        // Acts only in the picture view, matching the When::PictureShown rule; it passes 2 where
        // the plain copy in OnEditCopy passes 1.
        if (!frame.IsTableShown()) frame.m_ViewRect.CopyToClipboard(2);
    }

    // The frame keeps no pointer to the dialog, so each command opens a new one. A failed Create
    // deletes the object at once.
    template <class Dialog>
    static void OpenModeless(CFrameViewer& frame)
    {
        auto* dialog = new Dialog;
        if (dialog->Create(&frame))
            dialog->ShowWindow(SW_SHOW);
        else
            delete dialog;
    }

    // Before a find or replace dialog opens, the pointer is turned off, both pointer flags are
    // cleared and the coordinate dialog is hidden. Any id other than ID_VIEWER_FIND opens the
    // replace dialog, and only ID_VIEWER_REPLACE reaches this through the rows.
    static void FindOrReplace(CFrameViewer& frame, UINT id)
    {
        frame.m_ViewRect.TurnOffPointer(1);
        frame.m_nFlags &= ~(kFramePointer | kFramePointerDlg);
        ShowToolWindow(frame.m_pCoordPointerDlg, false);
        if (id == ID_VIEWER_FIND)
            OpenModeless<CFindDlg>(frame);
        else
            OpenModeless<CFindReplaceValueDlg>(frame);
    }

    // Does nothing unless the table is shown.
    static void ShowImage(CFrameViewer& frame, UINT /*id*/)
    {
        if (!frame.IsTableShown()) return;
        // Input stays frozen during the switch. Every branch below unfreezes it except a reload
        // that starts, which leaves that to OnViewer's code 2.
        frame.FreezForInput(1);
        if (frame.m_pValueGrid) {
            // The grid's selection is carried over to the view window. The frame deletes the
            // region right after SetSelection, so the handle cannot be used once that call
            // returns.
            if (HRGN region = frame.m_pValueGrid->GetSelectedRgn()) {
                frame.m_ViewRect.SetSelection(region);
                ::DeleteObject(region);
            }
        }
        if (frame.m_nPendingSaves & kSaveData) {
            // The grid changed the data: the picture is shown once the reload reports back.
            frame.m_bShowPictureAfterReload = true;
            // If the reload starts, OnViewer's code 2 shows the picture when it sees
            // m_bShowPictureAfterReload. If it does not start, the flag is cleared so that a later
            // reload does not switch views, and the picture is shown now.
            if (!frame.ReloadFileWithNewParams(frame.GetComplexMode(1), -1.0, -1.0, -1)) {
                frame.m_bShowPictureAfterReload = false;
                frame.FreezForInput(0);
                frame.ShowPicture();
            }
        } else {
            frame.FreezForInput(0);
            frame.ShowPicture();
        }
    }

    // Needs an active view, so the table is not made while nothing is loaded.
    static void ShowTableCommand(CFrameViewer& frame, UINT /*id*/)
    {
        if (!frame.IsTableShown() && frame.m_ViewRect.GetActiveView()) frame.ShowTable();
    }

    // Reuses the scale toggle only while the scale is shown, so this command can never turn the
    // scale on.
    static void HideScale(CFrameViewer& frame, UINT /*id*/)
    {
        if (frame.m_nFlags & kFrameScale) frame.OnMenuScale();
    }

    // In the picture view, or without a grid, m_bColoring is not touched, and the check set by
    // Check::Coloring stays as it was.
    static void ToggleColoring(CFrameViewer& frame, UINT /*id*/)
    {
        if (frame.IsTableShown() && frame.m_pValueGrid) {
            frame.m_bColoring = !frame.m_bColoring;
            frame.m_pValueGrid->SetColorMode(frame.m_bColoring ? 1 : 0);
        }
    }

    static void SelectionCommand(CFrameViewer& frame, UINT id)
    {
        // The region is the grid's selection only in the table view; otherwise a null region is
        // passed. A region returned by GetSelectedRgn is owned here and deleted after either call.
        HRGN gridRegion =
            frame.IsTableShown() && frame.m_pValueGrid ? frame.m_pValueGrid->GetSelectedRgn() : nullptr;
        // Only ID_VIEWER_SAVE_REGION saves. Every other id that reaches here computes statistics
        // and hands along MakeHistFrame's result; ID_VIEWER_REGION_PROPERTIES goes to ShowSelInfo
        // through the rows instead.
        if (id == ID_VIEWER_SAVE_REGION)
            frame.m_ViewRect.SaveSelection(gridRegion);
        else
            frame.m_ViewRect.StatsSelection(gridRegion, frame.MakeHistFrame());
        if (gridRegion) ::DeleteObject(gridRegion);
    }

    // Opens the same page as F1 in OnHelpInfo.
    static void HelpContents(CFrameViewer& frame, UINT /*id*/) { CallHelpSystem(&frame, HelpPage()); }

    /// The caption and description of the file: one dialog a frame, which reports its
    /// changes and its closing itself (codes 25 and 24).
    static void ShowFileProperties(CFrameViewer& frame, UINT /*id*/)
    {
        // Only the first call makes the dialog; later calls just show and activate the one already
        // made. If Create fails, the pointer stays null and the menu item stays unchecked.
        // OnDlgMessage's code 24 clears both the pointer and the check set here.
        if (!frame.m_pFilePropertiesDlg) {
            auto* dialog = new CFilePropertiesDlg;
            if (!dialog->Create(&frame)) {
                delete dialog;
                return;
            }
            frame.m_pFilePropertiesDlg = dialog;
            if (CMenu* menu = frame.GetMenu())
                menu->CheckMenuItem(ID_VIEWER_FILE_PROPERTIES, MF_BYCOMMAND | MF_CHECKED);
        }
        frame.m_pFilePropertiesDlg->ShowWindow(SW_SHOW);
        frame.m_pFilePropertiesDlg->SetActiveWindow();
    }

    // Linear search in kRows. An id in neither this table nor kToolRules does nothing in
    // OnFrameCommand. Several ids share one action, such as the three palette commands and the
    // three fit commands.
    static const FrameCommandRow* Find(UINT id)
    {
        // The tool group's ids are not here: kToolRules holds them.
        static constexpr FrameCommandRow kRows[] = {
            {ID_VIEWER_NEW, StartJob<kJobButtonNew>},
            {ID_VIEWER_OPEN, OpenFile},
            {ID_VIEWER_OPEN_RGB, StartJob<kJobButtonLoadRgb>},
            {ID_VIEWER_CLOSE, StartJob<kJobCloseView>},
            {ID_VIEWER_SAVE, Call<&CFrameViewer::ButtonSave>},
            {ID_VIEWER_SAVE_AS, SaveAsCommand},
            {ID_VIEWER_EXPORT_BMP, CallView<&CViewRect::ExportBmp>},
            {ID_VIEWER_FILE_PROPERTIES, ShowFileProperties},
            {ID_VIEWER_REGION_PROPERTIES, CallView<&CViewRect::ShowSelInfo>},
            {ID_VIEWER_COPY_WITH_GRID, CopyWithGrid},
            {ID_VIEWER_FIND, FindOrReplace},
            {ID_VIEWER_REPLACE, FindOrReplace},
            {ID_VIEWER_SHOW_IMAGE, ShowImage},
            {ID_VIEWER_SHOW_TABLE, ShowTableCommand},
            {ID_VIEWER_COMPLEX_FULL, ShowComponent<4>},
            {ID_VIEWER_COMPLEX_REAL, ShowComponent<2>},
            {ID_VIEWER_COMPLEX_IMAGINARY, ShowComponent<3>},
            {ID_VIEWER_COMPLEX_MODULE, ShowComponent<0>},
            {ID_VIEWER_COMPLEX_ARGUMENT, ShowComponent<1>},
            {ID_VIEWER_POINTER_DLG, Call<&CFrameViewer::OnMenuPointer>},
            {ID_VIEWER_POINTER, Call<&CFrameViewer::OnButtonPointer>},
            {ID_VIEWER_SCALE, Call<&CFrameViewer::OnMenuScale>},
            {ID_VIEWER_SCALE_HIDE, HideScale},
            {ID_VIEWER_SCALE_PALETTE, Call<&CFrameViewer::OnButtonPalette>},
            {ID_VIEWER_PALETTE, Call<&CFrameViewer::OnButtonPalette>},
            {ID_VIEWER_SHOW_PALETTE, Call<&CFrameViewer::OnButtonPalette>},
            {ID_VIEWER_COLORING, ToggleColoring},
            {ID_VIEWER_BRIGHT_CONTRAST, Call<&CFrameViewer::OnButtonAdjust>},
            {ID_VIEWER_BRIGHTNESS_BUTTON, Call<&CFrameViewer::OnButtonAdjust>},
            {ID_VIEWER_HISTOGRAM, Call<&CFrameViewer::OnButtonViewerHist>},
            {ID_VIEWER_HISTOGRAM_BUTTON, Call<&CFrameViewer::OnButtonViewerHist>},
            {ID_VIEWER_DATA_INFO, Call<&CFrameViewer::OnButtonViewerInfo>},
            {ID_VIEWER_DATA_INFO_BUTTON, Call<&CFrameViewer::OnButtonViewerInfo>},
            {ID_VIEWER_LOGICAL_COORDS, Call<&CFrameViewer::OnButtonPropertyChange>},
            {ID_VIEWER_HIST_TRIMMING, Call<&CFrameViewer::StartTuneRepresentationDlg>},
            {ID_VIEWER_INCREASE, CallView<&CViewRect::ZoomIn>},
            {ID_VIEWER_ZOOM_IN_NOW, CallView<&CViewRect::ZoomIn>},
            {ID_VIEWER_DECREASE, CallView<&CViewRect::ZoomOut>},
            {ID_VIEWER_ZOOM_OUT_NOW, CallView<&CViewRect::ZoomOut>},
            {ID_VIEWER_REAL_SIZE, CallView<&CViewRect::RealScale>},
            {ID_VIEWER_REAL_SCALE, CallView<&CViewRect::RealScale>},
            {ID_VIEWER_SCALE_1_1, CallView<&CViewRect::RealScale>},
            {ID_VIEWER_FIT_WINDOW, CallView<&CViewRect::FitToWindow>},
            {ID_VIEWER_FIT_BUTTON, CallView<&CViewRect::FitToWindow>},
            {ID_VIEWER_FIT_CONTEXT, CallView<&CViewRect::FitToWindow>},
            {ID_VIEWER_SAVE_REGION, SelectionCommand},
            {ID_VIEWER_REGION_STATISTICS, SelectionCommand},
            {ID_VIEWER_HELP_CONTENTS, HelpContents},
        };

        for (const FrameCommandRow& row : kRows)
            if (row.id == id) return &row;
        return nullptr;
    }
};

// clang-format off
BEGIN_MESSAGE_MAP(CFrameViewer, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_MOVE()
    ON_WM_ERASEBKGND()
    ON_WM_CLOSE()
    ON_WM_CHAR()
    ON_WM_HELPINFO()
    ON_WM_NCLBUTTONDOWN()
    ON_WM_CAPTURECHANGED()
    ON_MESSAGE(WM_VIEWER, OnViewer)
    ON_MESSAGE(WM_DLGMESSAGE, OnDlgMessage)
    ON_MESSAGE(WM_CLOSEVIEWER, OnCloseViewer)
    ON_MESSAGE(WM_VIEWERMETERINFO, OnViewerMeterInfo)
    ON_MESSAGE(WM_VIEWRECT, OnViewRectMessage)
    ON_MESSAGE(WM_TEXTVIEWRECT, OnTextViewRect)
    ON_MESSAGE(WM_CLOSEALLOWED, OnCloseAllowed)
    ON_COMMAND_RANGE(ID_VIEWER_FLAG_4096, ID_VIEWER_COPY_WITH_GRID, OnFrameCommand)
    ON_COMMAND(ID_VIEWER_COPY, OnEditCopy)
    ON_COMMAND(ID_VIEWER_PASTE, OnEditPaste)
    ON_UPDATE_COMMAND_UI_RANGE(ID_VIEWER_FLAG_4096, ID_VIEWER_COPY_WITH_GRID, OnUpdateCommand)
    ON_UPDATE_COMMAND_UI(ID_VIEWER_COPY, OnUpdateCommand)
    ON_UPDATE_COMMAND_UI(ID_VIEWER_PASTE, OnUpdateCommand)
END_MESSAGE_MAP()
// clang-format on

// --- the control message and the window procedure ---------------------------------------------------

LRESULT CFrameViewer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Acts only if a control message is registered (m_nControlMessage non-zero). wParam 1 closes,
    // 2 to 5 change the show state, and other values do nothing here. Handled cases still go on to
    // the base WindowProc at the end.
    if (m_nControlMessage != 0 && message == m_nControlMessage) {
        switch (wParam) {
            case 1: {
                // A save the user started finishes first: the viewer closes once it has
                // reported, asking again only about what it left unsaved.
                const int job = m_nFrameJob.load();
                if ((job == kJobButtonSave || job == kJobSaveAs) && m_MeterInfo.CloseAfterJob()) return 0;
                // A close job is asking its questions: a second request must not start another.
                if (m_nFrameJob.load() != 0) return 0;
                // The handle is saved before the close, because after DestroyWindow this object
                // may no longer be usable; the check below uses only the saved handle.
                const HWND hwnd = m_hWnd;
                OnCloseViewer(0, 0);
                // The close may have destroyed the window and with it this object.
                if (!::IsWindow(hwnd) || CWnd::FromHandlePermanent(hwnd) != this) return 0;
                // The window survived, so the message goes on to the base class like any other.
                break;
            }
            // Codes 2 to 5 are passed unchanged to OnSizeCommand, which maps each to one
            // ShowWindow command.
            case 2:
            case 3:
            case 4:
            case 5:
                OnSizeCommand(static_cast<int>(wParam));
                break;
            default:
                break;
        }
    }
    // Tested for every message, not only the control one. Only the load job's permission, while a
    // recent path waits, takes this way. The path is copied and the member cleared before loading,
    // so the permission is used once.
    if (message == WM_CLOSEALLOWED && wParam == static_cast<WPARAM>(kJobButtonLoad) &&
        !m_strPendingRecent.IsEmpty()) {
        // The "Open" job gave its permission for a recent file rather than for the dialog.
        const CString path = m_strPendingRecent;
        m_strPendingRecent.Empty();
        CloseAll();
        m_wndToolBar.Invalidate();
        LoadNewFileEx(path, 0);
        // Returning here skips the base class, so the OnCloseAllowed handler in the message map
        // never sees this permission.
        return 1;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

// Codes outside 2..5 do nothing. For example, 4 maximizes, 3 restores and 2 minimizes.
void CFrameViewer::OnSizeCommand(int code)
{
    switch (code) {
        case 2:
            ShowWindow(SW_MINIMIZE);
            break;
        case 3:
            ShowWindow(SW_RESTORE);
            break;
        case 4:
            ShowWindow(SW_SHOWMAXIMIZED);
            break;
        case 5:
            ShowWindow(SW_SHOW);
            break;
        default:
            break;
    }
}

LRESULT CFrameViewer::OnCloseViewer(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    // Destroys the window directly, without OnClose's StopOutline. The parameters are ignored, so
    // WindowProc's call with zeros does the same as the posted WM_CLOSEVIEWER.
    DestroyWindow();
    return 0;
}

BOOL CFrameViewer::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // Recent-file ids are handled here, before the message map sees them. The entry index is id -
    // ID_VIEWER_MRU_FIRST, so the first recent id reads entry 0.
    if (id >= ID_VIEWER_MRU_FIRST && id <= ID_VIEWER_MRU_LAST) {
        const CString path = m_RecentFiles[id - ID_VIEWER_MRU_FIRST];
        // The same close permission as "&Open...": pending changes are asked about first.
        if (path.IsEmpty() || (m_nPendingSaves == 0 && !IsNewFile())) {
            CloseAll();
            m_wndToolBar.Invalidate();
            LoadNewFileEx(path, 0);
        } else {
            // Only a job that starts here carries the path; a refused one leaves nothing behind.
            if (m_nFrameJob.load() == 0 && !m_MeterInfo.IsRunning()) {
                // WindowProc picks the path up when the load job's WM_CLOSEALLOWED arrives.
                // OpenFile clears it, so a later plain Open does not reuse it.
                m_strPendingRecent = path;
                StartFrameJob(kJobButtonLoad);
            }
        }
        // The id counts as handled even when a busy job made the click do nothing.
        return TRUE;
    }
    return CFrameWnd::OnCommand(wParam, lParam);
}

void CFrameViewer::OnClose()
{
    // The outline is stopped before Default runs the standard close.
    m_ViewRect.StopOutline();
    Default();
}

BOOL CFrameViewer::PreTranslateMessage(MSG* pMsg)
{
    // The key goes to the window with the focus, mostly one of the frame's panes; a save or
    // a load must stop from there too. Taken here, the key makes no character as well.
    if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE && m_MeterInfo.IsRunning()) {
        m_MeterInfo.AskStop();
        return TRUE;
    }
    return CFrameWnd::PreTranslateMessage(pMsg);
}

void CFrameViewer::OnChar(UINT nChar, UINT /*nRepCnt*/, UINT /*nFlags*/)
{
    // 27 is the Escape character. An Escape that reaches the frame as WM_CHAR also asks the
    // running job to stop, and the default handling runs in every case.
    if (nChar == 27) m_MeterInfo.AskStop();
    Default();
}

BOOL CFrameViewer::OnHelpInfo(HELPINFO* /*pHelpInfo*/)
{
    // Whatever window or item the request names, the viewer page opens; TRUE marks the request
    // handled.
    CallHelpSystem(this, HelpPage());
    return TRUE;
}

void CFrameViewer::OnNcLButtonDown(UINT nHitTest, CPoint /*point*/)
{
    // A non-client press with a hit-test code from 9 to 17 is remembered, so OnCaptureChanged lays
    // out and repaints once the capture is let go.
    if (nHitTest >= 9 && nHitTest <= 17) m_bBorderPressed = true;
    Default();
}

void CFrameViewer::OnCaptureChanged(CWnd* /*pWnd*/)
{
    // Only a capture change after such a press relays out. The view window is invalidated, erased
    // and painted at once, so it follows the new size right after the drag.
    if (m_bBorderPressed) {
        m_bBorderPressed = false;
        RecalcLayout();
        m_ViewRect.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    Default();
}

// --- enabling ----------------------------------------------------------------------------------------------

void CFrameViewer::OnUpdateCommand(CCmdUI* pCmdUI)
{
    // Ids without a rule are routed on, so another handler can update them.
    const CommandRule* rule = FindRule(pCmdUI->m_nID);
    if (!rule) {
        pCmdUI->ContinueRouting();
        return;
    }
    // Every bit of rule->bits must be set. For ID_VIEWER_SCALE_HIDE, bits is 0, so (flags & 0) ==
    // 0 holds and only When::ScaleShown decides.
    bool enabled = (m_nMenuFlags & rule->bits) == rule->bits;
    switch (rule->when) {
        case When::Always:
            break;
        case When::Pending:
            enabled = enabled && m_nPendingSaves != 0;
            break;
        case When::Selection:
            // In the table view, the command counts as having a selection whenever the grid shows
            // layer data. In the picture view, the view window's selection kind decides.
            enabled = enabled && (IsTableShown() ? m_pValueGrid && m_pValueGrid->IsLayerMode()
                                                 : m_ViewRect.GetSelKind() != CViewRect::kSelNone);
            break;
        case When::TableShown:
            enabled = enabled && IsTableShown();
            break;
        case When::TableMade:
            enabled = enabled && !(m_nToolWindowsFailed & kFrameTable);
            break;
        case When::PictureShown:
            enabled = enabled && !IsTableShown();
            break;
        case When::GridLayerData:
            enabled = enabled && m_pValueGrid && m_pValueGrid->IsLayerMode();
            break;
        case When::HistogramWnd:
            enabled = enabled && !(m_nToolWindowsFailed & kFrameHistogram);
            break;
        case When::CorrectionDlg:
            enabled = enabled && !(m_nToolWindowsFailed & kFrameColorCorrection);
            break;
        case When::PointerDlg:
            enabled = enabled && !(m_nToolWindowsFailed & kFramePointerDlg);
            break;
        case When::LogicalDlg:
            enabled = enabled && !(m_nToolWindowsFailed & kFrameLogicalCoords);
            break;
        case When::DataInfoDlg:
            enabled = enabled && !(m_nToolWindowsFailed & kFrameDataInfo);
            break;
        case When::ScaleWnd:
            enabled = enabled && !(m_nToolWindowsFailed & kFrameScale);
            break;
        case When::ScaleShown:
            // Greyed while the scale is hidden, so the hide command stays off while there is
            // nothing to hide.
            enabled = enabled && (m_nFlags & kFrameScale);
            break;
        case When::SingleBand:
            // Colour mode 1 is the single-band case. In mode 2, which OnViewer pairs with the RGB
            // menu, the palette commands are greyed.
            enabled = enabled && GetColorMode() == 1;
            break;
    }
    pCmdUI->Enable(enabled ? TRUE : FALSE);

    // The check is worked out after the enabling and is applied only for rules whose Check is not
    // None.
    int checked = 0;
    switch (rule->check) {
        case Check::None:
            break;
        case Check::Flag:
            checked = (m_nFlags & rule->flag) ? 1 : 0;
            break;
        case Check::TableShown:
            checked = IsTableShown() ? 1 : 0;
            break;
        case Check::PictureShown:
            checked = IsTableShown() ? 0 : 1;
            break;
        case Check::Component:
            // For example, with kMenuComplex set and GetComplexMode(1) returning 1, only the
            // ID_VIEWER_COMPLEX_ARGUMENT row (flag 1) is checked.
            checked =
                (m_nMenuFlags & kMenuComplex) && GetComplexMode(1) == static_cast<int>(rule->flag) ? 1 : 0;
            break;
        case Check::FullComponent:
            // Component 4 applies only to the table, so the full item is unchecked in the picture
            // view even if the mode reads 4.
            checked = (m_nMenuFlags & kMenuComplex) && IsTableShown() && GetComplexMode(1) == 4 ? 1 : 0;
            break;
        case Check::Coloring:
            checked = m_bColoring ? 1 : 0;
            break;
    }
    if (rule->check != Check::None) pCmdUI->SetCheck(checked);
}

// --- commands
// -------------------------------------------------------------------------------------------------

void CFrameViewer::OnFrameCommand(UINT id)
{
    // Tool ids are tried first, so an id in both tables would act only as a tool.
    for (const ToolRule& tool : kToolRules) {
        if (tool.id != id) continue;
        // Measuring goes through OnButtonMeasure, which ignores a press while already measuring.
        // It sets kFrameMeasure after SelectTool has cleared it.
        if (id == ID_VIEWER_MEASURE)
            OnButtonMeasure();
        else
            SelectTool(tool.mode, tool.button, tool.selection);
        return;
    }
    // Any other id in the mapped range without a row does nothing.
    if (const FrameCommandRow* row = FrameViewerCommands::Find(id)) row->action(*this, id);
}

void CFrameViewer::OnEditCopy()
{
    // The table copies through the grid, and without a grid nothing happens. The picture copies
    // with argument 1, where CopyWithGrid passes 2.
    if (IsTableShown()) {
        if (m_pValueGrid) m_pValueGrid->OnEditCopy();
    } else {
        m_ViewRect.CopyToClipboard(1);
    }
}

void CFrameViewer::OnEditPaste()
{
    // Paste reaches only the grid; in the picture view it does nothing, matching When::TableShown.
    if (IsTableShown() && m_pValueGrid) m_pValueGrid->OnEditPaste();
}

// --- the tool group
// ---------------------------------------------------------------------------------------------

void CFrameViewer::SelectTool(int mode, UINT id, bool releaseSelections)
{
    // Buttons change only while the tool bar has a window; m_nToolButton, the measure flag and the
    // tool mode are set regardless.
    if (m_wndToolBar.GetSafeHwnd()) {
        CToolBarCtrl& bar = m_wndToolBar.GetToolBarCtrl();
        // Plain buttons are always released and selection buttons only when asked; the chosen
        // button is pressed last, so it stays checked even if it belongs to a group just released.
        for (UINT button : kPlainToolButtons) bar.CheckButton(static_cast<int>(button), FALSE);
        if (releaseSelections)
            for (UINT button : kSelectionToolButtons) bar.CheckButton(static_cast<int>(button), FALSE);
        bar.CheckButton(static_cast<int>(id), TRUE);
    }
    m_nToolButton = id;
    // Every tool change ends measuring; OnButtonMeasure sets the flag again after this call.
    m_nFlags &= ~kFrameMeasure;
    // The mode reaches only the view shown now: the grid's cursor in the table view, the view
    // window's tool otherwise.
    if (IsTableShown()) {
        if (m_pValueGrid) m_pValueGrid->SetToolCursor(mode);
    } else {
        m_ViewRect.SetToolMode(mode);
    }
}

// Each cursor handler below repeats its kToolRules row, calling SelectTool with the same mode,
// button and selection flag.
void CFrameViewer::OnButtonArrowCursor()
{
    SelectTool(1, ID_VIEWER_CENTER, false);
}
void CFrameViewer::OnButtonMinusCursor()
{
    SelectTool(2, ID_VIEWER_ZOOM_OUT, false);
}
void CFrameViewer::OnButtonPlusCursor()
{
    SelectTool(3, ID_VIEWER_ZOOM_IN, false);
}
void CFrameViewer::OnButtonSrezXCursor()
{
    SelectTool(4, ID_VIEWER_PROFILE_X, false);
}
void CFrameViewer::OnButtonSrezYCursor()
{
    SelectTool(5, ID_VIEWER_PROFILE_Y, false);
}
void CFrameViewer::OnButtonSelection()
{
    SelectTool(7, ID_VIEWER_FREEHAND_SELECTION, true);
}
void CFrameViewer::OnButtonPolyselection()
{
    SelectTool(8, ID_VIEWER_POLYGON_SELECTION, true);
}
void CFrameViewer::OnButtonRectselection()
{
    SelectTool(9, ID_VIEWER_RECT_SELECTION, true);
}
void CFrameViewer::OnButtonMoveSelection()
{
    SelectTool(11, ID_VIEWER_MOVE_SELECTION, true);
}

void CFrameViewer::OnButtonMeasure()
{
    // A press while measuring is ignored. Measuring ends through another tool, or through codes 13
    // and 28 in OnDlgMessage.
    if (m_nFlags & kFrameMeasure) return;
    SelectTool(13, ID_VIEWER_MEASURE, true);
    m_nFlags |= kFrameMeasure;
}

// --- the tool-window toggles
// ----------------------------------------------------------------------------------

void CFrameViewer::OnButtonViewerHist()
{
    // The same toggle pattern runs through the handlers below. Turning off clears the flag and
    // hides the window. Turning on sets the flag only when the window could be made, so a failed
    // Make leaves the flag clear.
    if (m_nFlags & kFrameHistogram) {
        m_nFlags &= ~kFrameHistogram;
        ShowToolWindow(m_pHistFrame, false);
    } else if (MakeHistFrame()) {
        m_nFlags |= kFrameHistogram;
        ShowToolWindow(m_pHistFrame, true);
    }
}

void CFrameViewer::OnButtonAdjust()
{
    if (m_nFlags & kFrameColorCorrection) {
        m_nFlags &= ~kFrameColorCorrection;
        ShowToolWindow(m_pColorCorrectionDlg, false);
    } else if (MakeColorCorrectionDlg()) {
        m_nFlags |= kFrameColorCorrection;
        // The dialog mode is 2 for colour mode 2 and 1 for any other mode.
        m_pColorCorrectionDlg->SetMode(GetColorMode() == 2 ? 2 : 1);
        ShowToolWindow(m_pColorCorrectionDlg, true);
    }
}

void CFrameViewer::OnButtonPointer()
{
    // Turning the pointer off also clears kFramePointerDlg and hides the coordinate dialog.
    if (m_nFlags & kFramePointer) {
        m_ViewRect.TurnOffPointer(1);
        ShowToolWindow(m_pCoordPointerDlg, false);
        m_nFlags &= ~(kFramePointer | kFramePointerDlg);
    } else {
        m_ViewRect.TurnOnPointer(1);
        m_nFlags |= kFramePointer;
        // The pointer stays on even if the coordinate dialog cannot be made; only kFramePointerDlg
        // then stays clear.
        if (MakeCoordPointerDlg()) {
            ShowToolWindow(m_pCoordPointerDlg, true);
            m_nFlags |= kFramePointerDlg;
        }
    }
}

void CFrameViewer::OnMenuPointer()
{
    // There are three cases. An open dialog is hidden and the pointer stays on. With the pointer
    // off, OnButtonPointer turns on both. With the pointer on and the dialog closed, only the
    // dialog is shown.
    if (m_nFlags & kFramePointerDlg) {
        ShowToolWindow(m_pCoordPointerDlg, false);
        m_nFlags &= ~kFramePointerDlg;
    } else if (!(m_nFlags & kFramePointer)) {
        OnButtonPointer();
    } else if (MakeCoordPointerDlg()) {
        ShowToolWindow(m_pCoordPointerDlg, true);
        m_nFlags |= kFramePointerDlg;
    }
}

void CFrameViewer::OnButtonPalette()
{
    if (m_nFlags & kFramePalette) {
        // Unlike the other tool windows, the palette dialog is destroyed rather than hidden. The
        // member is cleared before DestroyWindow, so UpdateColorMapDlgInfo finds no dialog from
        // then on.
        m_nFlags &= ~kFramePalette;
        CSelectHuebookDlg* dialog = m_pPaletteDlg;
        m_pPaletteDlg = nullptr;
        if (dialog && dialog->GetSafeHwnd()) dialog->DestroyWindow();  // the dialog frees itself
        return;
    }
    // Opening is allowed only in colour mode 1, matching When::SingleBand. A failed create leaves
    // the flag clear.
    if (GetColorMode() != 1) return;
    m_pPaletteDlg = CreateSelectHuebookDlg(this);
    if (!m_pPaletteDlg) return;
    m_nFlags |= kFramePalette;
    // The new dialog is filled at once with the current colour map and display range.
    UpdateColorMapDlgInfo();
}

void CFrameViewer::OnButtonPropertyChange()
{
    // Hiding the logical-coordinates window also redraws the view; showing it does not.
    if (m_nFlags & kFrameLogicalCoords) {
        m_nFlags &= ~kFrameLogicalCoords;
        ShowToolWindow(m_pLogicalCoordsDlg, false);
        RedrawView();
    } else if (MakeLogicalCoordsDlg()) {
        m_nFlags |= kFrameLogicalCoords;
        ShowToolWindow(m_pLogicalCoordsDlg, true);
    }
}

void CFrameViewer::OnButtonViewerInfo()
{
    if (m_nFlags & kFrameDataInfo) {
        m_nFlags &= ~kFrameDataInfo;
        ShowToolWindow(m_pDataInfoDlg, false);
    } else if (MakeDataInfoDlg()) {
        m_nFlags |= kFrameDataInfo;
        m_pDataInfoDlg->SetMode(GetColorMode() == 2 ? 2 : 1);
        ShowToolWindow(m_pDataInfoDlg, true);
    }
}

void CFrameViewer::OnMenuScale()
{
    if (m_nFlags & kFrameScale) {
        m_nFlags &= ~kFrameScale;
        ShowToolWindow(m_pScaleWnd, false);
    } else if (MakeScaleWnd()) {
        m_nFlags |= kFrameScale;
        m_pScaleWnd->Reposition();
        ShowToolWindow(m_pScaleWnd, true);
    }
}

// --- table and picture views
// -------------------------------------------------------------------------------------

bool CFrameViewer::IsTableShown() const
{
    // The table counts as shown only when the grid exists, has a window and holds the first pane
    // id. ShowTable and ShowPicture swap that id between grid and view window, and
    // CFrameWnd::RecalcLayout sizes whichever holds it to the client area.
    return m_pValueGrid && m_pValueGrid->GetSafeHwnd() &&
           static_cast<UINT>(m_pValueGrid->GetDlgCtrlID()) == AFX_IDW_PANE_FIRST;
}

void CFrameViewer::ShowTable()
{
    // If the grid pane cannot be had, the picture stays as it was.
    if (!GetValueGridPane()) return;
    // The menu and tool bar switch first. The pane ids must be swapped before RecalcLayout, which
    // lays out the window holding AFX_IDW_PANE_FIRST.
    SetNewMenu(m_pTextMenu);
    SetTextToolBar();
    m_pValueGrid->SetDlgCtrlID(static_cast<int>(AFX_IDW_PANE_FIRST));
    m_ViewRect.SetDlgCtrlID(static_cast<int>(kPaneSecond));
    m_ViewRect.ShowWindow(SW_HIDE);
    // The grid reads the view window's data before its component is set and before it is shown.
    m_pValueGrid->Update(&m_ViewRect);
    // A negative mode is skipped, leaving the grid's component as it was.
    const int component = m_ViewRect.GetComplexMode(1);
    if (component >= 0) ShowComplexComponent(component);
    m_pValueGrid->ShowWindow(SW_SHOW);
    RecalcLayout();
    // The grid moves to the cell under the view window's pointer, so both views stay at the same
    // place; ShowPicture does the reverse.
    const CPoint pointer = m_ViewRect.GetPointerPos();
    m_pValueGrid->GoToCell(pointer.x, pointer.y);
    m_wndStatusBar.Invalidate();
}

void CFrameViewer::ShowPicture()
{
    // Unlike ShowTable, this works without a grid: the view window just takes the first pane again
    // and the method returns after the layout.
    SetNewMenu(m_pImageMenu);
    SetPaletteIamgeToolBar();
    m_ViewRect.SetDlgCtrlID(static_cast<int>(AFX_IDW_PANE_FIRST));
    if (m_pValueGrid) {
        m_pValueGrid->SetDlgCtrlID(static_cast<int>(kPaneSecond));
        m_pValueGrid->ShowWindow(SW_HIDE);
    }
    m_ViewRect.ShowWindow(SW_SHOW);
    RecalcLayout();
    if (!m_pValueGrid) return;
    const CPoint focus = m_pValueGrid->GetFocusPos();
    m_ViewRect.SetPointerPos(focus.x, focus.y);
    // When the grid shows a different component, ShowComplexComponent reloads; for example, grid
    // component 2 over a picture in mode 0 reloads with 2. Grid component 4 goes there too, but in
    // the picture view 4 causes no reload, only a title update.
    const int gridComponent = m_pValueGrid->GetComplexComponent();
    if (m_ViewRect.IsComplex(1) && gridComponent != m_ViewRect.GetComplexMode(1))
        ShowComplexComponent(gridComponent);
    else
        m_wndStatusBar.Invalidate();
}

void CFrameViewer::ShowComplexComponent(int component)
{
    // Non-complex data and values outside 0..4 are ignored.
    if (!m_ViewRect.IsComplex(1) || component < 0 || component > 4) return;
    const int shown = m_ViewRect.GetComplexMode(1);
    // In the table, only the grid changes. In the picture view, a different component needs a
    // reload of the file, and 4 is never reloaded.
    if (IsTableShown()) {
        if (m_pValueGrid) m_pValueGrid->SetComplexComponent(component);
    } else if (component != 4 && component != shown) {
        ReloadFileWithNewParams(component, -1.0, -1.0, -1);
    }
    // The title and the histogram window (sent code 11) are updated even when the component did
    // not change.
    UpdateTitle();
    SendIfWindow(m_pHistFrame, WM_VIEWER, 0, 11);
}

void CFrameViewer::UpdateTitle()
{
    // The file's own name is preferred; the layer name is used only when no name is kept.
    CString name = m_CurrentFile.name;
    if (name.IsEmpty()) name = m_ViewRect.GetLayerName();
    CString title;
    if (name.IsEmpty() || !m_ViewRect.GetActiveView()) {
        // A built-in text is used when the string is missing from the resources.
        if (!title.LoadString(IDS_VIEWER_NO_FILE)) title = "Viewer: no file";
    } else {
        title = name;
        const int component = GetComplexMode(1);
        // The component name is added for complex data. For example, mode 1 gives "<name> -
        // Phase"; modes outside 0..3, such as 4, add nothing.
        if (m_ViewRect.IsComplex(1) && component >= 0 &&
            component < static_cast<int>(std::size(kComponentNames))) {
            title += " - ";
            title += kComponentNames[component];
        }
    }
    // SetTitle stores the frame's title string, and SetWindowText changes the caption now.
    SetTitle(title);
    SetWindowText(title);
}

void CFrameViewer::UpdateColorMapDlgInfo()
{
    // Only an open palette dialog is filled.
    if (!m_pPaletteDlg || !m_pPaletteDlg->GetSafeHwnd()) return;
    CVirtualView* view = m_ViewRect.GetActiveView();
    const int mode = m_ViewRect.GetComplexMode(1);
    SHuebookDlgInfo info;
    info.fileName = m_ViewRect.GetFileName(1);
    info.current = m_ViewRect.GetColorMap();
    // The mode picks a tag from kModeTags, and any mode outside 0..3, such as 4 or a negative one,
    // uses the first tag. For example, mode 2 asks for the map of tag 502.
    info.modeMap = m_ViewRect.GetModeColorMap(mode >= 0 && mode < 4 ? kModeTags[mode] : kModeTags[0]);
    info.reserved = 0;
    // Without an active view, the range sent is 0 to 0.
    info.low = view ? view->GetDisplayMin(1) : 0.0;
    info.high = view ? view->GetDisplayMax(1) : 0.0;
    // Sent rather than posted, because `info` lives on this stack frame and must be read before
    // the method returns.
    m_pPaletteDlg->SendMessage(WM_HUEBOOK_INFO, 0, reinterpret_cast<LPARAM>(&info));
}

void CFrameViewer::StartTuneRepresentationDlg()
{
    CVirtualView* view = m_ViewRect.GetActiveView();
    if (!view) return;
    // The dialog shows the statistics: after an edit they are computed first, and the
    // statistics job's report (kind 7) opens the dialog; a busy view opens nothing.
    if (m_ViewRect.CalcStatistics(7, &m_MeterInfo, &m_wndStatusBar, 1) != 1) return;
    // View kind 2 uses three channels, 3, 4 and 5. Any other kind uses one channel, 1, since count
    // is then 1 and the array's 4 and 5 are never read.
    const int kind = m_ViewRect.GetViewKind();
    const int channels[3] = {kind == 2 ? 3 : 1, 4, 5};
    const int count = kind == 2 ? 3 : 1;

    CHistTrimDlg dialog(this);
    dialog.SetColorMode(kind == 2 ? 2 : 1);
    for (int i = 0; i < count; ++i) {
        const int channel = channels[i];
        TuneTrimData data;
        data.name = view->GetFileName(channel);
        data.dataType = view->GetDataType(channel);
        data.complexMode = view->GetComplexMode(channel);
        // The view's histogram is copied as 256 counts. If it has none, the data keeps
        // TuneTrimData's own histogram contents.
        if (const unsigned* histogram = view->GetHistAddr(channel, 1))
            for (int level = 0; level < 256; ++level) data.histogram[level] = histogram[level];
        data.minimum = view->Min(channel);
        data.maximum = view->Max(channel);
        data.mean = view->Mean(channel);
        data.stdDev = view->StDev(channel);
        data.highBound = view->GetDisplayMax(channel);
        data.lowBound = view->GetDisplayMin(channel);
        data.method = view->GetStretchMethod(channel);
        dialog.SetChannelData(&data, channel);
    }
    // Anything but OK changes nothing.
    if (dialog.DoModal() != IDOK) return;

    if (kind != 2) {
        // A one-channel view reloads with its current component and the dialog's bounds and
        // method.
        ReloadFileWithNewParams(view->GetComplexMode(1), dialog.GetLowBound(), dialog.GetHighBound(),
                                dialog.GetMethod());
        return;
    }
    ViewResultParam records[3];
    for (int i = 0; i < 3; ++i) {
        const int channel = channels[i];
        // A channel the dialog has no slot for keeps ViewResultParam's own stretch fields. The
        // file name and component are always filled.
        const TuneTrimData* data = dialog.GetChannelSlot(channel);
        records[i].fileName = view->GetFileName(channel);
        records[i].component = view->GetComplexMode(channel);
        if (data) {
            records[i].stretchLow = data->lowBound;
            records[i].stretchHigh = data->highBound;
            records[i].stretchMethod = data->method;
        }
    }
    m_ViewRect.StartTuneRepresentation(&records[0], &records[1], &records[2]);
}

// --- private messages
// -------------------------------------------------------------------------------------------------

LRESULT CFrameViewer::OnViewer(WPARAM wParam, LPARAM lParam)
{
    // The code comes in lParam. For codes 2, 3, 6, 9 and 10, wParam carries a record this handler
    // now owns and frees. For 11, wParam is passed on unchanged. Unknown codes return 0.
    const int code = static_cast<int>(lParam);
    switch (code) {
        case 2: {
            // Code 2 unfreezes input, ends the progress bar at "100 %", and refreshes the title,
            // the scale, the grid and the menus before the part that depends on the kind. kind is
            // the record's m_nArg, or 0 without a record.
            std::unique_ptr<CViewNotify> notify = TakeNotify(wParam);
            const int kind = notify ? notify->m_nArg : 0;
            // Both one-shot flags are reset: a cut layer can be reported again, and code 3's case
            // of a viewer opened for a file no longer applies.
            m_bCutReported = false;
            m_bOpenedForFile = false;
            // A composite has taken the place of the picture shown before: its layers go once
            // nothing shows them any more.
            if (std::exchange(m_bCompositeReplaces, false)) LeaveShownPicture();
            m_ViewRect.DisposeReplacedViews();
            FreezForInput(0);
            UpdateEnablingForShown();
            ShowProgressBar(0);
            SetStatusPaneTexts("100 %", CString(), CString(), CString());
            UpdateTitle();
            // The scale window gets the new palette and, when a view is active, its display range.
            if (m_pScaleWnd) {
                PalitraTag palette;
                GetPalitra(&palette);
                m_pScaleWnd->SetPalette(&palette);
                if (CVirtualView* view = m_ViewRect.GetActiveView())
                    m_pScaleWnd->SetValueRange(view->GetDisplayMin(1), view->GetDisplayMax(1));
            }
            SendIfWindow(m_pValueGrid, WM_VIEWER, 0, 2);
            // Menu and tool bar follow the colour mode. Mode 2 gets the RGB menu, and leaving mode
            // 2 returns to the image menu. Any other menu, such as the table's, stays as it was.
            if (GetColorMode() == 2) {
                if (GetMenu() != m_pRGBMenu) SetNewMenu(m_pRGBMenu);
                SetRGBToolBar();
            } else if (GetMenu() == m_pRGBMenu) {
                SetNewMenu(m_pImageMenu);
                SetPaletteIamgeToolBar();
            }
            // Kind 3 or a switch waiting from ShowImage shows the picture and returns early. This
            // skips the parent's notice, the complex-menu update and the recent-file list below.
            if (kind == 3 || m_bShowPictureAfterReload) {
                m_bShowPictureAfterReload = false;
                ShowPicture();
                SendIfWindow(m_pHistFrame, WM_VIEWER, 0, 10);
                UpdateColorMapDlgInfo();
                return 1;
            }
            // Kind 15 only refreshes the histogram window and also skips the rest.
            if (kind == 15) {
                SendIfWindow(m_pHistFrame, WM_VIEWER, 0, 10);
                return 1;
            }
            // Posted, so the parent handles it after this report, with m_nNotifyId in wParam and 2
            // in lParam.
            if (m_pParent && m_pParent->GetSafeHwnd())
                m_pParent->PostMessage(WM_VIEWER, static_cast<WPARAM>(m_nNotifyId), 2);
            // The complex items are enabled exactly when the shown data is complex.
            EnableMenuItems(m_ViewRect.IsComplex(1) ? 1 : 0, static_cast<int>(kMenuComplex));
            if (m_pValueGrid) m_pValueGrid->Update(&m_ViewRect);
            // Kind 6 marks the data as needing a save and asks for component 4, which only the
            // table applies. Otherwise, a colour-mode-1 file with a name goes on the recent list.
            if (kind == 6) {
                m_nPendingSaves |= kSaveData;
                ShowComplexComponent(4);
            } else if (GetColorMode() == 1) {
                const CString file = m_ViewRect.GetFileName(1);
                if (!file.IsEmpty()) AddRecentFileList(file);
            }
            UpdateColorMapDlgInfo();
            return 1;
        }
        case 3: {
            // Code 3 reports a failure. arg carries the channel as arg >>
            // kViewerFailedChannelShift and the kViewerFailed* bits tested below. For example, a
            // cut in channel 2 names the second channel's string and its file
            // m_strCompositeFiles[1].
            std::unique_ptr<CViewNotify> notify = TakeNotify(wParam);
            const int arg = notify ? notify->m_nArg : 0;
            const int channel = arg >> kViewerFailedChannelShift;
            CString text("Error opening file !");
            // The reason of a composite's channel is told after the channel's name.
            CString channelName;
            // Only channels 1 to 3 get a prefix, loaded from consecutive string ids starting at
            // IDS_VIEWER_RED_CHANNEL. With no prefix, the current file's name is used instead.
            if (channel >= 1 && channel <= 3) {
                channelName.LoadString(IDS_VIEWER_RED_CHANNEL + UINT(channel - 1));
                channelName += ": ";
            }
            if (arg & kViewerFailedCut) {
                const CString& file =
                    channelName.IsEmpty() ? m_CurrentFile.name : m_strCompositeFiles[channel - 1];
                text +=
                    "\n" + channelName + frame_files::LayerCutText(file, (arg & kViewerFailedChanged) != 0);
            }
            if (arg & kViewerFailedTooManyFiles) {
                CString reason;
                reason.LoadString(IDS_VIEWER_TOO_MANY_FILES);
                text += "\n" + channelName + reason;
            }
            // A viewer made for a layer refused at the limit leaves no empty window behind: the
            // layer is told with the others refused meanwhile, in one box.
            if (std::exchange(m_bOpenedForFile, false) && arg == kViewerFailedTooManyFiles &&
                !m_bCompositeReplaces && !m_CurrentFile.name.IsEmpty()) {
                // This branch needs the flag set and a failure that is exactly too-many-files with
                // no other bit. The exchange, evaluated first, clears m_bOpenedForFile even when
                // the other conditions fail.
                FreezForInput(0);
                TellRefusedLayer(m_CurrentFile.name);
                if (m_pParent && m_pParent->GetSafeHwnd())
                    m_pParent->PostMessage(WM_VIEWER, static_cast<WPARAM>(m_nNotifyId), 3);
                // The close is posted, so it runs after this handler and after the parent's notice
                // has been queued.
                PostMessage(WM_CLOSEVIEWER, 0, 0);
                return 1;
            }
            // A composite that failed left the picture shown before as it was.
            if (std::exchange(m_bCompositeReplaces, false) && m_ViewRect.GetActiveView()) {
                // The previous picture stays, and its status texts are put back over the failed
                // build's.
                FreezForInput(0);
                char texts[4][256] = {};
                m_ViewRect.GetStatusTexts(texts[0], 256, texts[1], 256, texts[2], 256, texts[3], 256);
                SetStatusPaneTexts(texts[0], texts[1], texts[2], texts[3]);
                MessageBox(text, nullptr, MB_ICONEXCLAMATION);
                if (m_pParent && m_pParent->GetSafeHwnd())
                    m_pParent->PostMessage(WM_VIEWER, static_cast<WPARAM>(m_nNotifyId), 3);
                return 1;
            }
            // Otherwise, the viewer is left empty. Every menu group is disabled except new and
            // open, the current file is forgotten, and the title falls back to the no-file text.
            FreezForInput(0);
            EnableMenuItems(0, static_cast<int>(kMenuAll));
            EnableMenuItems(1, static_cast<int>(kMenuNewOpen | kMenuOpenRgb));
            m_bShowPictureAfterReload = false;
            m_CurrentFile = CurrentFile{};
            UpdateTitle();
            // Nothing is being prepared any more: the build's words would stay under the box.
            SetStatusPaneTexts("", "", "", "");
            MessageBox(text, nullptr, MB_ICONEXCLAMATION);
            if (m_pParent && m_pParent->GetSafeHwnd())
                m_pParent->PostMessage(WM_VIEWER, static_cast<WPARAM>(m_nNotifyId), 3);
            EnableMenuItems(0, static_cast<int>(kMenuComplex));
            return 1;
        }
        case 6: {
            // Code 6 only frees the record. The grid, the histogram window (handed the view's
            // colour map in wParam) and the scale's palette are then refreshed.
            TakeNotify(wParam);
            SendIfWindow(m_pValueGrid, WM_VIEWER, 0, 6);
            SendIfWindow(m_pHistFrame, WM_VIEWER, reinterpret_cast<WPARAM>(m_ViewRect.GetColorMap()), 6);
            if (m_pScaleWnd) {
                PalitraTag palette;
                GetPalitra(&palette);
                m_pScaleWnd->SetPalette(&palette);
            }
            return 1;
        }
        case 9: {
            // The histogram window hears only kind 5 and the data-info dialog every kind. A shown
            // cut layer is then reported and stops the kind's follow-up action.
            std::unique_ptr<CViewNotify> notify = TakeNotify(wParam);
            const int kind = notify ? notify->m_nArg : 0;
            if (kind == 5) SendIfWindow(m_pHistFrame, WM_VIEWER, 0, 9);
            SendIfWindow(m_pDataInfoDlg, WM_VIEWER, 0, 9);
            // A layer cut short while its statistics were counted is neither saved nor shown
            // again as if its zeros were the file's.
            if (!ShownLayerCut().IsEmpty()) {
                ReportCutLayer();
                return 1;
            }
            switch (kind) {
                case 1:
                    // Kind 1 reloads with every parameter passed as -1.
                    ReloadFileWithNewParams(-1, -1.0, -1.0, -1);
                    break;
                case 4:
                    // Only a reload that was asked for has a record; without one there is nothing to do.
                    if (std::unique_ptr<ViewResultParam> reload{m_pReloadParam}) {
                        m_pReloadParam = nullptr;
                        ReloadFileWithNewParams(reload->component, reload->stretchLow, reload->stretchHigh,
                                                reload->stretchMethod);
                    }
                    break;
                case 8:
                    // Kinds 8, 14 and 7 start the save, the save-as job and the trim dialog. 7 is
                    // the kind StartTuneRepresentationDlg passes to CalcStatistics, so the dialog
                    // opens again once statistics exist.
                    ButtonSave();
                    break;
                case 14:
                    StartFrameJob(kJobSaveAs);
                    break;
                case 7:
                    StartTuneRepresentationDlg();
                    break;
                default:
                    break;
            }
            return 1;
        }
        case 10:
            // Code 10 frees the record and passes code 10 on to the grid.
            TakeNotify(wParam);
            SendIfWindow(m_pValueGrid, WM_VIEWER, 0, 10);
            return 1;
        case 11:
            // The cell position stays the sender's.
            SendIfWindow(m_pValueGrid, WM_VIEWER, wParam, 11);
            return 1;
        case 12:
            // Code 12 takes no record; it unfreezes input and repaints the view, the status bar
            // and the grid.
            FreezForInput(0);
            UpdateEnablingForShown();
            RedrawView();
            m_wndStatusBar.RedrawWindow();
            if (m_pValueGrid) m_pValueGrid->RedrawWindow();
            return 1;
        default:
            return 0;
    }
}

LRESULT CFrameViewer::OnDlgMessage(WPARAM wParam, LPARAM lParam)
{
    // wParam is the dialog's code and lParam its argument; every code, known or not, returns 1.
    switch (static_cast<int>(wParam)) {
        case 1: {
            // Code 1 brings correction tables. In colour mode 2, three tables of 256 bytes follow
            // one another for channels 3, 4 and 5, so channel 4's table starts at byte 256.
            // Otherwise, the first 256 bytes go to channel 1. A null pointer is ignored.
            const auto* tables = reinterpret_cast<const BYTE*>(lParam);
            if (!tables) break;
            if (GetColorMode() == 2) {
                for (int channel = 0; channel < 3; ++channel)
                    m_ViewRect.SetCorrectionTable(tables + 256 * channel, 3 + channel);
            } else {
                m_ViewRect.SetCorrectionTable(tables, 1);
            }
            break;
        }
        case 3:
            // Codes 3, 4, 10, 12 and 14 call a tool window's toggle only while its flag is set, so
            // the toggle can only turn the window off.
            if (m_nFlags & kFrameColorCorrection) OnButtonAdjust();
            break;
        case 4:
            if (m_nFlags & kFrameHistogram) OnButtonViewerHist();
            break;
        case 5:
            // Code 5 clears only the dialog's flag; the pointer itself stays on.
            m_nFlags &= ~kFramePointerDlg;
            break;
        case 6: {
            // The dialog has set the pointer; bring it into view.
            const CPoint pointer = GetPointerPos();
            // The grid is used without a null test because IsTableShown being true already proves
            // m_pValueGrid is set.
            if (IsTableShown())
                m_pValueGrid->GoToCell(pointer.x, pointer.y);
            else if (m_ViewRect.GetActiveView())
                m_ViewRect.RecenterOn(pointer.x, pointer.y);
            break;
        }
        case 8:
            // Code 8 marks the active view's statistics as stale and the data as needing a save.
            if (CVirtualView* view = m_ViewRect.GetActiveView()) view->SetStatsDirty(TRUE);
            m_nPendingSaves |= kSaveData;
            break;
        case 10:
            if (m_nFlags & kFrameDataInfo) OnButtonViewerInfo();
            break;
        case 12:
            if (m_nFlags & kFramePalette) OnButtonPalette();
            break;
        case 14:
            if (m_nFlags & kFrameLogicalCoords) OnButtonPropertyChange();
            break;
        case 15:
        case 25:
            // 15 and 25 add the bits in lParam to the pending saves and 16 removes them.
            // OnViewRectMessage's code 3, for one, sends code 15 with kSaveLogicalCoords.
            m_nPendingSaves |= static_cast<UINT>(lParam);
            break;
        case 16:
            m_nPendingSaves &= ~static_cast<UINT>(lParam);
            break;
        case 20:
            // A new colour map is ignored while the table shows component 4. Otherwise, it is
            // applied and the palette is marked for saving.
            if (!(IsTableShown() && GetComplexMode(1) == 4)) {
                m_ViewRect.SetPaletteMode(reinterpret_cast<CColorMap*>(lParam));
                m_nPendingSaves |= kSavePalette;
            }
            break;
        case 24:
            // Code 24 forgets the file-properties dialog, so ShowFileProperties makes a new one
            // next time, and unchecks its menu item.
            m_pFilePropertiesDlg = nullptr;
            if (CMenu* menu = GetMenu())
                menu->CheckMenuItem(ID_VIEWER_FILE_PROPERTIES, MF_BYCOMMAND | MF_UNCHECKED);
            break;
        case 13:
        case 28:
            // The dialog that showed the measure figure is gone: refreshing the figure would
            // write into it, so the figure ends with it.
            m_nFlags &= ~kFrameMeasure;
            m_ViewRect.RemoveMeasure();
            break;
        default:
            break;
    }
    return 1;
}

LRESULT CFrameViewer::OnViewerMeterInfo(WPARAM wParam, LPARAM /*lParam*/)
{
    // wParam 1 disables the grid and shows the progress bar, and 2 hides the bar and enables the
    // grid again; other values do nothing.
    if (wParam == 1) {
        if (m_pValueGrid) m_pValueGrid->EnableWindow(FALSE);
        ShowProgressBar(SW_SHOW);
    } else if (wParam == 2) {
        ShowProgressBar(0);
        if (m_pValueGrid) m_pValueGrid->EnableWindow(TRUE);
    }
    return 1;
}

LRESULT CFrameViewer::OnViewRectMessage(WPARAM wParam, LPARAM /*lParam*/)
{
    // While input is frozen, the view window's messages are dropped and 0 is returned.
    if (m_nFrozen) return 0;
    switch (wParam) {
        case 1: {
            char texts[4][256] = {};
            m_ViewRect.GetStatusTexts(texts[0], 256, texts[1], 256, texts[2], 256, texts[3], 256);
            SetStatusPaneTexts(texts[0], texts[1], texts[2], texts[3]);
            // The read-out has just read the file's samples.
            ReportCutLayer();
            break;
        }
        case 2:
            // Code 2 is posted on to the coordinate dialog as its code 27, only when that dialog
            // has a window.
            if (m_pCoordPointerDlg && m_pCoordPointerDlg->GetSafeHwnd())
                m_pCoordPointerDlg->PostMessage(WM_DLGMESSAGE, 27, 0);
            break;
        case 3:
            // Code 3 marks the logical coordinates as pending through the frame's own
            // WM_DLGMESSAGE code 15, then sends the grid code 4.
            SendMessage(WM_DLGMESSAGE, 15, kSaveLogicalCoords);
            SendIfWindow(m_pValueGrid, WM_VIEWER, 0, 4);
            break;
        default:
            break;
    }
    return 1;
}

CString CFrameViewer::ShownLayerCut()
{
    // Scans every view and components 1 to 5, taking a component's source layer in preference to
    // its layer. The first damaged layer found gives the returned file name; with none, an empty
    // string is returned.
    for (int i = 0; i < m_ViewRect.GetViewCount(); ++i) {
        CVirtualView* view = m_ViewRect.GetView(i);
        // Components 3 to 5 are a composite's channels.
        for (int component = 1; view && component <= 5; ++component) {
            CRDPLayer* layer = view->GetSourceLayer(component);
            if (!layer) layer = view->GetLayer(component);
            if (layer && layer->IsDamaged()) return view->GetFileName(component);
        }
    }
    return CString();
}

void CFrameViewer::ReportCutLayer()
{
    // Reported once until OnViewer's code 2 resets m_bCutReported; nothing is reported when no
    // layer is cut.
    if (m_bCutReported) return;
    const CString cut = ShownLayerCut();
    if (cut.IsEmpty()) return;
    // Marked first: the read-outs the message box's loop lets through ask again.
    m_bCutReported = true;
    MessageBox(frame_files::LayerCutText(cut), nullptr, MB_ICONEXCLAMATION);
}

LRESULT CFrameViewer::OnTextViewRect(WPARAM wParam, LPARAM /*lParam*/)
{
    // Only code 1 is handled, and only with a grid and with input not frozen. The grid fills three
    // texts of up to 256 characters, and the first status pane is set empty.
    if (m_nFrozen || wParam != 1 || !m_pValueGrid) return 0;
    CString a, b, c;
    m_pValueGrid->OnTextViewRect(a, 256, b, 256, c, 256);
    SetStatusPaneTexts(CString(), a, b, c);
    return 1;
}
