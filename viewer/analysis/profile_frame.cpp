/*
 * Builds a frame window that shows a profile graph and deletes itself when closed, and installs
 * ShowProfileWindow as the raster view's showProfile hook when the module loads. Its tool bar,
 * images, icon and strings are registered during static initialisation through
 * kProfileRegistration, and Create uses that registration's instance to load the icon. Create
 * builds the frame, and that creation runs OnCreate, which makes the view pane, a tool bar inside
 * a rebar, and a status bar; Create then restores the saved colour scheme. Tool bar and
 * context-menu commands go to the view. The scheme and the last save format are kept under
 * kProfileSettingsKey.
 */
#include "viewer/analysis/profile_frame.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "outside/basecore/rdp_except.h"
#include "outside/basecore/settings.h"
#include "platform/common_dialogs/file_dialog.h"
#include "platform/menu/menu.h"
#include "platform/resources/module_resources.h"
#include "platform/shell/shell.h"
#include "platform/window/cursor.h"
#include "platform/window/modal.h"
#include "viewer/core/viewer_resources.h"
#include "viewer/core/raster_view_services.h"
#include "viewer/core/text_art_bitmap.h"
#include "viewer/core/view_result_param.h"

namespace {

// Child window IDs that OnCreate gives to the pane, tool bar, status bar and rebar.
constexpr UINT kPaneId = 0xE900;
constexpr UINT kToolBarId = 0xE800;
constexpr UINT kStatusBarId = 0xE801;
constexpr UINT kReBarId = 0xE804;
// Resource ID of the icon image below; Create loads it from the registered module so the window
// class gets this icon.
constexpr UINT kIconId = 251;
// Zooming in stops while the visible width is still above this share of the full width.
constexpr double kSmallestShare = 1.0 / 1048576.0;

// Command IDs in tool bar button order. By the MFC convention each 0 is a separator and takes no
// image, so the five non-zero entries match the five images of kProfileStrip in order.
constexpr UINT kProfileButtons[] = {ID_PROFILE_FIT,       0, ID_PROFILE_HZOOM_IN,
                                    ID_PROFILE_HZOOM_OUT, 0, ID_PROFILE_VZOOM_IN,
                                    ID_PROFILE_VZOOM_OUT};
// The 16 and 15 are the same image width and height used to build kProfileStrip below.
constexpr platform::ToolBarResource kProfileToolBars[] = {
    {IDR_PROFILE_TOOLBAR, 16, 15, kProfileButtons, IDR_PROFILE_TOOLBAR}};

// Five images, one for each non-separator button, each 15 rows of 16 characters with one character
// per pixel; MakeStripBmp decides what each character means.
constexpr const char* kProfileImages[5][15] = {
    {"                ", " ############## ", " #ww#wwwwww#ww# ", " ###wwwwwwww### ", " #wwwwwwwwwwww# ",
     " #wwwwrwwwwwww# ", " #wwwrwrwwwwww# ", " #wwrwwwrwwrww# ", " #wrwwwwwrrwrw# ", " #wwwwwwwwwwww# ",
     " ###wwwwwwww### ", " #ww#wwwwww#ww# ", " ############## ", "                ", "                "},
    {"                ", "                ", "                ", "    #      #    ", "   ##      ##   ",
     "  ###  ##  ###  ", " ####  ##  #### ", "  ###  ##  ###  ", "   ##      ##   ", "    #      #    ",
     "                ", "                ", "                ", "                ", "                "},
    {"                ", "                ", "                ", "  #          #  ", "  ##        ##  ",
     "  ###  ##  ###  ", "  #### ## ####  ", "  ###  ##  ###  ", "  ##        ##  ", "  #          #  ",
     "                ", "                ", "                ", "                ", "                "},
    {"       #        ", "      ###       ", "     #####      ", "    #######     ", "                ",
     "                ", "    #######     ", "    #######     ", "                ", "                ",
     "    #######     ", "     #####      ", "      ###       ", "       #        ", "                "},
    {"    #######     ", "     #####      ", "      ###       ", "       #        ", "                ",
     "                ", "    #######     ", "    #######     ", "                ", "                ",
     "       #        ", "      ###       ", "     #####      ", "    #######     ", "                "},
};
// Joins the five images into a single strip bitmap at compile time. It is registered under the
// tool bar's own resource ID so that LoadToolBar can find it.
constexpr auto kProfileStrip = viewer_art::MakeStripBmp<5, 16, 15>(kProfileImages);
constexpr platform::ImageResource kProfileBitmaps[] = {
    {IDR_PROFILE_TOOLBAR, nullptr, nullptr, nullptr, kProfileStrip}};

// The window's icon: a curve over an axis.
constexpr const char* kProfileIconArt[16] = {
    "                ", " #              ", " #        mm    ", " #       m  m   ",
    " #  mm   m   m  ", " # m  m m     m ", " #m    m       m", " #              ",
    " #              ", " #              ", " #              ", " #              ",
    " #              ", " ###############", "                ", "                ",
};
// Built at compile time and registered under kIconId, which Create loads.
constexpr auto kProfileIconBmp = viewer_art::MakeBmp<16, 16>(kProfileIconArt);
constexpr platform::ImageResource kProfileIcons[] = {{kIconId, nullptr, nullptr, nullptr, kProfileIconBmp}};

// The window's own texts.
constexpr UINT IDS_PROFILE_SAVE_FILTER = 34232;
constexpr UINT IDS_PROFILE_VIEW_SAVED = 34264;
constexpr UINT IDS_PROFILE_SAVE_CAPTION = 34265;
constexpr UINT IDS_PROFILE_SAVE_FAILED = 34266;

// Text after a newline is the tool tip and text before it is the status-bar prompt, following
// MFC's convention, so ID_PROFILE_FIT has a tip but no prompt. The save filter uses the
// CFileDialog '|' format. Its three entries give filter indexes 1 to 3, which OnSave maps onto
// kExtensions.
constexpr platform::StringEntry kProfileStrings[] = {
    {IDS_PROFILE_SAVE_FILTER,
     "Tarvenix file (*.rdp)|*.rdp|Text file (*.txt)|*.txt|Windows Bitmap file (*.bmp)|*.bmp||"},
    {IDS_PROFILE_VIEW_SAVED, "File has been wrote successfull.\nDo you want to view it?"},
    {IDS_PROFILE_SAVE_CAPTION, "Save profile"},
    {IDS_PROFILE_SAVE_FAILED, "Failure to save file"},
    {ID_PROFILE_COPY, "Copy to clipboard\nCopy"},
    {ID_PROFILE_SAVE, "Save profile as file\nSave"},
    {ID_PROFILE_SCHEME_DARK, "Dark\nDark"},
    {ID_PROFILE_SCHEME_WHITE, "White\nWhite"},
    {ID_PROFILE_FIT, "\nFit to window"},
    {ID_PROFILE_HZOOM_IN, "Horizontal ZoomIn\nHorizontal ZoomIn"},
    {ID_PROFILE_HZOOM_OUT, "Horizontal ZoomOut\nHorizontal ZoomOut"},
    {ID_PROFILE_VZOOM_IN, "Vertical ZoomIn\nVertical ZoomIn"},
    {ID_PROFILE_VZOOM_OUT, "Vertical ZoomOut\nVertical ZoomOut"},
};

// Gathers every resource of this module under one module name for registration.
constexpr platform::ModuleResources kProfileResources{.module = "PaneKit profile",
                                                      .strings = kProfileStrings,
                                                      .toolBars = kProfileToolBars,
                                                      .bitmaps = kProfileBitmaps,
                                                      .icons = kProfileIcons};
// Registering at namespace scope makes the resources available during static initialisation;
// Create asks this object for the module instance.
const platform::ModuleResourceRegistration kProfileRegistration(kProfileResources);

// Indexed by the 1-based save filter index minus one, so the order must follow the filter string;
// for example filter 2 gives ".txt".
constexpr const char* kExtensions[] = {".rdp", ".txt", ".bmp"};

CString ProfileText(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

// Installs the profile window behind the raster view's seam when the library is loaded.
struct ProfileSeam {
    // The constructor runs during the module's static initialisation. That one assignment is how a
    // plain function pointer in the raster view services comes to reach ShowProfileWindow.
    ProfileSeam() { GetRasterViewServices().showProfile = &ShowProfileWindow; }
} const kProfileSeam;

}  // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CProfileFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_SIZING()
    ON_WM_CONTEXTMENU()
    ON_COMMAND(ID_PROFILE_FIT, OnFit)
    ON_COMMAND(ID_PROFILE_HZOOM_IN, OnHZoomIn)
    ON_COMMAND(ID_PROFILE_HZOOM_OUT, OnHZoomOut)
    ON_COMMAND(ID_PROFILE_VZOOM_IN, OnVZoomIn)
    ON_COMMAND(ID_PROFILE_VZOOM_OUT, OnVZoomOut)
    ON_COMMAND(ID_PROFILE_COPY, OnCopy)
    ON_COMMAND(ID_PROFILE_SAVE, OnSave)
    ON_COMMAND(ID_PROFILE_SCHEME_DARK, OnDark)
    ON_COMMAND(ID_PROFILE_SCHEME_WHITE, OnWhite)
END_MESSAGE_MAP()
// clang-format on

CProfileFrame::CProfileFrame() = default;

// Registers a window class carrying the module's icon and creates the frame, which runs OnCreate
// and builds the child bars. Only then is m_bCreated set, so PostNcDestroy deletes the object only
// after a successful Create. InitDrawing runs once the pane exists. A stored scheme of 1 (white)
// or 2 (dark) is reapplied; 0 or any other value leaves the view's default.
int CProfileFrame::Create(CWnd* parent, CString caption)
{
    LPCTSTR cls = AfxRegisterWndClass(0, nullptr, nullptr,
                                      ::LoadIcon(kProfileRegistration.Instance(), MAKEINTRESOURCE(kIconId)));
    if (!CFrameWnd::Create(cls, caption, WS_OVERLAPPEDWINDOW, rectDefault, parent)) return 0;
    m_bCreated = true;
    m_pParent = parent;
    m_wndView.InitDrawing();
    ShowWindow(SW_SHOW);
    const DWORD scheme = GetDWORDValue(kProfileSettingsKey, "LastScheme", 0);
    if (scheme == 1 || scheme == 2) m_wndView.SetScheme(int(scheme));
    return 1;
}

// Forces the overlapped style with clipped children and clears the client edge that the MFC base
// adds, so the pane's own WS_BORDER is the only frame around the graph.
BOOL CProfileFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | FWS_ADDTOTITLE;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    return TRUE;
}

// Deletes the object once its window is gone, but only if Create succeeded; a frame whose Create
// failed is left for the caller to delete.
void CProfileFrame::PostNcDestroy()
{
    if (m_bCreated) delete this;
}

// Builds the children in a fixed order: pane, tool bar, the rebar that holds the tool bar, then
// the status bar. Any failure returns -1, which aborts window creation, so Create returns 0.
int CProfileFrame::OnCreate(LPCREATESTRUCT cs)
{
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    if (!m_wndView.Create(this, kPaneId, WS_CHILD | WS_VISIBLE | WS_BORDER)) return -1;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0),
                               kToolBarId) ||
        !m_wndToolBar.LoadToolBar(IDR_PROFILE_TOOLBAR))
        return -1;
    if (!m_wndReBar.Create(this, RBS_BANDBORDERS,
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_ALIGN_TOP,
                           kReBarId) ||
        !m_wndReBar.AddBar(&m_wndToolBar, nullptr, nullptr, RBBS_GRIPPERALWAYS | RBBS_FIXEDBMP))
        return -1;
    // A single ID_SEPARATOR indicator gives status pane 0, the pane SetCutFile writes into.
    static const UINT kPanes[] = {ID_SEPARATOR};
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, kStatusBarId) ||
        !m_wndStatusBar.SetIndicators(kPanes, 1))
        return -1;
    // Tool tips and fly-by status prompts come from the tool-tip and prompt halves of the command
    // strings.
    m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    return 0;
}

// Rebuilds the view's drawing buffer for the new size. It skips this while minimised, and also
// before the pane has a window, since WM_SIZE can arrive during creation.
void CProfileFrame::OnSize(UINT type, int cx, int cy)
{
    CFrameWnd::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED && m_wndView.GetSafeHwnd()) m_wndView.RebuildBuffer();
}

// Moves the bottom or right edge to enforce the minimum size; for example, a drag to 120 pixels
// high with the default 200 sets bottom to top + 200. A drag on the top or left edge past the
// limit therefore pushes the opposite edge.
void CProfileFrame::OnSizing(UINT edge, LPRECT rect)
{
    CFrameWnd::OnSizing(edge, rect);
    if (rect->bottom - rect->top < m_nMinHeight) rect->bottom = rect->top + m_nMinHeight;
    if (rect->right - rect->left < m_nMinWidth) rect->right = rect->left + m_nMinWidth;
}

// Loads the shared viewer context-menu resource and shows its kContextProfile submenu at the
// cursor. This frame owns the menu, so chosen commands reach the message map. The loaded menu is
// destroyed once TrackPopupMenu returns.
void CProfileFrame::OnContextMenu(CWnd*, CPoint point)
{
    HMENU menu = platform::LoadMenuFromResource(IDR_VIEWER_CONTEXT_MENUS);
    if (!menu) return;
    if (HMENU popup = ::GetSubMenu(menu, kContextProfile))
        ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, GetSafeHwnd(), nullptr);
    ::DestroyMenu(menu);
}

// Scales the visible span of one axis by factor while keeping its lower bound fixed, then passes
// all four bounds back to the view. lo and hi refer to the chosen axis's locals, so the other axis
// is passed back unchanged. Example: an x range of 10..30 with factor 0.5 gives a span of 10 and a
// new range of 10..20; factor 2.0 gives 10..50. Zooming out has no limit here.
void CProfileFrame::Zoom(bool horizontal, double factor)
{
    double xMin, xMax, yMin, yMax;
    m_wndView.GetRange(xMin, xMax, yMin, yMax);
    const ProfileRange& full = m_wndView.FullRange();
    double& lo = horizontal ? xMin : yMin;
    double& hi = horizontal ? xMax : yMax;
    const double span = (hi - lo) * factor;
    const double fullSpan = horizontal ? full.xMax - full.xMin : full.yMax - full.yMin;
    // Past this the values per pixel fall below what doubles tell apart.
    if (factor < 1.0 && span < fullSpan * kSmallestShare) return;
    hi = lo + span;
    m_wndView.SetRange(xMin, xMax, yMin, yMax);
}

void CProfileFrame::OnFit()
{
    m_wndView.FitToWindow();
}
void CProfileFrame::OnHZoomIn()
{
    Zoom(true, 0.5);
}
void CProfileFrame::OnHZoomOut()
{
    Zoom(true, 2.0);
}
void CProfileFrame::OnVZoomIn()
{
    Zoom(false, 0.5);
}
void CProfileFrame::OnVZoomOut()
{
    Zoom(false, 2.0);
}
void CProfileFrame::OnCopy()
{
    m_wndView.CopyToClipboard();
}

// Scheme 2 is dark and 1 is white; the same number is stored as LastScheme so Create can restore
// it.
void CProfileFrame::OnDark()
{
    m_wndView.SetScheme(2);
    SetDWORDValue(kProfileSettingsKey, "LastScheme", 2);
}

void CProfileFrame::OnWhite()
{
    m_wndView.SetScheme(1);
    SetDWORDValue(kProfileSettingsKey, "LastScheme", 1);
}

// Shows LayerCutMessage in pane 0 only once the status bar exists. An empty name clears the stored
// file but leaves the pane text as it was.
void CProfileFrame::SetCutFile(const CString& file)
{
    m_cutFile = file;
    if (!file.IsEmpty() && m_wndStatusBar.GetSafeHwnd()) m_wndStatusBar.SetPaneText(0, LayerCutMessage(file));
}

// While a cut file is set, refuses to save and shows the same message as the status bar. Otherwise
// it opens a save dialog on the last filter used and records the chosen index as LastSaveAs. It
// adds the matching extension when the path has none, and asks the view to save in that format.
void CProfileFrame::OnSave()
{
    if (!m_cutFile.IsEmpty()) {
        MessageBox(LayerCutMessage(m_cutFile), ProfileText(IDS_PROFILE_SAVE_CAPTION),
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const CString last = GetStringValue(kProfileSettingsKey, "LastSaveAs");
    // atoi gives 0 for a missing or non-numeric value, and a negative stored value is raised to 0
    // below.
    const int lastIndex = std::atoi(last);
    CFileDialog dialog(FALSE, nullptr, nullptr, 0xC006, ProfileText(IDS_PROFILE_SAVE_FILTER), this);
    dialog.m_ofn.nFilterIndex = DWORD(std::max(0, lastIndex));
    if (dialog.DoModal() != IDOK) return;
    const int type = int(dialog.m_ofn.nFilterIndex);
    // Only three filters exist; any other index returns before anything is stored or saved, which
    // keeps kExtensions[type - 1] in range.
    if (type < 1 || type > 3) return;
    CString index;
    index.Format("%d", type);
    SetStringValue(kProfileSettingsKey, "LastSaveAs", index);
    char path[MAX_PATH] = {};
    const CString chosen = dialog.GetPathName();
    // The buffer must hold the path and its terminator, so a path of MAX_PATH characters or more
    // is dropped without a message.
    if (chosen.GetLength() >= MAX_PATH) return;
    std::strcpy(path, chosen);
    PathAddExtension(path, kExtensions[type - 1]);
    // On success the user may open the written file through ViewSavedFile; on failure an error box
    // is shown.
    if (m_wndView.SaveToFile(path, type)) {
        if (MessageBox(ProfileText(IDS_PROFILE_VIEW_SAVED), ProfileText(IDS_PROFILE_SAVE_CAPTION),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        ViewSavedFile(GetSafeHwnd(), path);
    } else {
        MessageBox(ProfileText(IDS_PROFILE_SAVE_FAILED), ProfileText(IDS_PROFILE_SAVE_CAPTION),
                   MB_OK | MB_ICONERROR);
    }
}

BOOL CProfileFrame::SetProfile(const double* values, int count, COLORREF colour)
{
    // The view reports failure as a negative result; zero or more maps to TRUE.
    return m_wndView.SetProfile(values, count, colour) >= 0 ? TRUE : FALSE;
}

BOOL CProfileFrame::SetProfileXY(const double* values, const double* positions, int count)
{
    // Passes the values with their positions to the view's AddCurve in a fixed colour.
    return m_wndView.AddCurve(values, positions, count, RGB(0xFF, 0x80, 0xFF)) >= 0 ? TRUE : FALSE;
}

BOOL CProfileFrame::SetLogicalProfile(const double* values, int count, const CPointT<double>* points,
                                      COLORREF colour)
{
    return m_wndView.SetLogicalProfile(values, count, points, colour) >= 0 ? TRUE : FALSE;
}

// Allocates without throwing, creates the window, and deletes the object here only if Create
// failed before a window handle existed. The cut file is set before any values are given. The main
// values go to SetLogicalProfile when there is one point per value, and otherwise to SetProfile;
// for example, 100 values with 99 points use SetProfile. Each extra curve is passed to SetProfile,
// and a failure only shows that curve's failText. The result reflects only the main profile, and
// is TRUE when there are no main values.
BOOL ShowProfileWindow(const RasterProfileRequest& request)
{
    auto* frame = new (std::nothrow) CProfileFrame;
    if (!frame) return FALSE;
    if (!frame->Create(request.parent, request.caption)) {
        if (!frame->GetSafeHwnd()) delete frame;
        return FALSE;
    }
    frame->SetCutFile(request.cutFile);
    BOOL shown = TRUE;
    const int n = int(request.values.size());
    if (n > 0) {
        shown =
            !request.points.empty() && request.points.size() == request.values.size()
                ? frame->SetLogicalProfile(request.values.data(), n, request.points.data(), request.colour)
                : frame->SetProfile(request.values.data(), n, request.colour);
    }
    for (const RasterProfileRequest::Curve& curve : request.more)
        if (!frame->SetProfile(curve.values.data(), int(curve.values.size()), curve.colour))
            ::MessageBox(nullptr, curve.failText, "ShowProfile", MB_OK);
    return shown;
}
