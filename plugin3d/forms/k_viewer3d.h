#pragma once

// TKViewer3D (unit KViewer3DUn): the window in which one drawing system shows its picture.
// Every drawing system made with the plain constructor gets one through the forms' links,
// keeps its place in its own part of the project file, and frees it when it goes. What the
// drawing system holds is a TKViewer3DSlot, which makes the (hidden) window only when it is
// first asked for: until then it keeps the place a load read, so that a project of many
// viewers loads without making the windows it does not show. The
// window paints the drawing system's bitmap below its caption bar, resizes the picture when
// the user resizes it, keeps its caption equal to the drawing system's name, and offers
// "Save as Bitmap" and the setup form. The unit also answers the drawing system's requests
// (open: show the viewer; popup menu: "Setup..." and "Select Camera...") and holds the
// camera picker TKSelectCameraForm.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/forms/comctrls.h"
#include "platform/forms/forms.h"
#include "platform/forms/units.h"
#include "plugin3d/model/core/k_data_branch.h"

class TMenuItem;
class TPanel;
class TButton;
class TPopupMenu;
class TSaveDialog;
class TKDrawingSystem3D;
class TKFlatCaption;
class TKObjectsStream;
class TKViewer3DSetup;
class TKelvora3DProject;
class TKCustomProjectionSystem3D;

class TKViewer3D : public TForm {
    DECLARE_TCLASS(TKViewer3D)

    TKFlatCaption* KFlatCaption1 = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* Save1 = nullptr;
    TMenuItem* SetupMenu = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;

    /// Attaches system (null detaches): events re-posted to this window, the window fitted to
    /// the picture and repainted. Nothing for the system shown already.
    void SetDrawingSystem(TKDrawingSystem3D* system);
    TKDrawingSystem3D* DrawingSystem() const { return m_system; }
    TKViewer3DSetup* Setup() const { return m_setup; }
    bool SetupWasVisible() const { return m_setupWasVisible; }
    /// The bytes of the window's part of its drawing system's record.
    static constexpr int kPlacementBytes = 40;
    /// The window's part of the record as it is stored: the placement block (24 bytes: the
    /// normal rectangle, flags, stacking depth) and the setup form's block (16).
    using TPlacementBlock = std::array<std::uint8_t, kPlacementBytes>;
    /// The block of a window never made: hidden, of normal state, with no rectangle of its
    /// own, so that the window opens as a new one does.
    static TPlacementBlock UnplacedBlock();
    /// Writes the block. A null stream: 24 on save, -1 on load. Any thread: on another than
    /// the window's, the place taken last (CapturePlacement) is written.
    int SaveToStream(TKObjectsStream* stream);
    /// Takes the window's and its setup form's place now (the window's thread).
    void CapturePlacement();
    int LoadFromStream(TKObjectsStream* stream);
    /// What a block holds: the window's place and state, and its setup form's.
    struct TViewerPlacement {
        std::int32_t rect[4] = {};
        std::uint32_t flags = 0;
        std::int32_t depth = 0;
        std::int32_t setupLeft = 0, setupTop = 0, setupDepth = 0;
        std::uint32_t setupFlags = 0;
        /// No rectangle of its own (a window saved before it was ever made).
        bool Unplaced() const { return !rect[0] && !rect[1] && !rect[2] && !rect[3]; }
    };
    /// The place a block holds, read as SaveToStream writes it.
    static TViewerPlacement ReadPlacement(const TPlacementBlock& block);
    /// Places the window and its setup form as read (on the window's thread); a block with
    /// no rectangle leaves them where a new window is, fitted to the picture.
    void ApplyPlacement(const TViewerPlacement& place);
    /// Attaches system to a window just made and places it as a load read it: the window
    /// keeps that place rather than fitting itself to the picture afterwards.
    void AttachPlaced(TKDrawingSystem3D* system, const TViewerPlacement& place);
    /// Writes the picture as a bitmap file (".bmp" added to a name without extension), under
    /// the drawing system's lock; nothing inside a setup bracket. True when written.
    bool SaveBitmap(const std::string& fileName);
    /// Messages posted to the window by the drawing system's events so far (a test counts).
    int PostedEvents() const { return m_posted.load(); }

    void WndProc(TMessage& message) override;
    HPALETTE GetPalette() override;

protected:
    TKViewer3D() = default;
    std::vector<THandler> Handlers() override;
    void Loaded() override;
    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void FormHide(TObject* sender);
    void FormShow(TObject* sender);
    /// The picture (OnPaint), then the form's colour around it.
    void Paint() override;
    void FormPaint(TObject* sender);
    void FormResize(TObject* sender);
    void Save1Click(TObject* sender);
    void SetupMenuClick(TObject* sender);

private:
    void SystemEvent(TObject* sender, int code, std::intptr_t param);
    void FitToPicture();
    void UpdateCaptions();

    TKViewer3DSetup* m_setup = nullptr;
    bool m_setupWasVisible = false;
    TKDrawingSystem3D* m_system = nullptr;
    bool m_inResize = false;
    bool m_created = false;
    bool m_destroying = false;
    HWND m_handle = nullptr;
    CRect m_pictureArea;  ///< what the last FormPaint covered with the picture (paint only)
    std::atomic<int> m_posted{0};
    std::mutex m_placementMutex;
    TPlacementBlock m_placement{};  ///< guarded by m_placementMutex
};

/// What a drawing system holds as its viewer: the window's part of its record, and the window
/// once it is asked for. Lives on the user-interface thread; the record's part may be read
/// and written on a load's or save's thread.
class TKViewer3DSlot : public TComponent {
    DECLARE_TCLASS(TKViewer3DSlot)

    void SetDrawingSystem(TKDrawingSystem3D* system) { m_system = system; }
    /// The window, made now (hidden, placed as the load read it) when there is none yet.
    TKViewer3D* Form();
    /// The window when it has been made; null before.
    TKViewer3D* MadeForm() const { return m_form.load(); }
    /// The window's part of the record: the window's own once it is made, else the bytes the
    /// load read, else those of a window never made; no window is made for it. A null
    /// stream: 24.
    int SaveToStream(TKObjectsStream* stream);
    /// Reads the window's part; without a window it is kept, and a window saved shown (or its
    /// setup form) is made when the project shows its windows after the load. Null: -1.
    int LoadFromStream(TKObjectsStream* stream);

protected:
    TKViewer3DSlot();
    void BeforeDestruction() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    TKDrawingSystem3D* m_system = nullptr;
    std::atomic<TKViewer3D*> m_form{nullptr};
    mutable std::mutex m_mutex;
    bool m_placed = false;  ///< a load gave m_block; guarded by m_mutex, as m_block
    /// The window has taken its place (from m_block or its own): a save writes the window's.
    bool m_formPlaced = false;
    /// The window's part of the record while there is no window: what the load read, else
    /// that of a window never made.
    TKViewer3D::TPlacementBlock m_block = TKViewer3D::UnplacedBlock();
    /// This slot while it lives (cleared when it goes, on the user-interface thread): what a
    /// window to show after a load reaches it through.
    std::shared_ptr<TKViewer3DSlot*> m_self;
};

/// TKSelectCameraForm (unit KCameraSelectUn): the cameras of a project as a tree, to pick one.
class TKSelectCameraForm : public TForm {
    DECLARE_TCLASS(TKSelectCameraForm)

    TKFlatCaption* KFlatCaption1 = nullptr;
    TTreeView* TreeView1 = nullptr;
    TPanel* Panel1 = nullptr;
    TButton* OkBtn = nullptr;
    TButton* CancelBtn = nullptr;

    TKDataBranch* Root() const { return m_root; }

protected:
    TKSelectCameraForm() = default;
    std::vector<THandler> Handlers() override;
    void Loaded() override;
    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void FormResize(TObject* sender);
    void TreeView1DblClick(TObject* sender);
    void TreeView1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);

private:
    TKDataBranch* m_root = nullptr;
    CPoint m_lastPress{-1, -1};
};

/// Runs the camera picker titled caption over the project's cameras, current selected; true
/// on Ok, with camera the picked camera (null when the picked node is none). False at once
/// without a project.
bool SelectCamera(const std::string& caption, TKelvora3DProject* project,
                  TKCustomProjectionSystem3D*& camera);

/// The viewer window of a drawing system, made now when it has none yet (null for a drawing
/// system without a viewer).
TKViewer3D* ViewerOf(TKDrawingSystem3D* system);
/// The viewer window of a drawing system if it has been made; null before.
TKViewer3D* MadeViewerOf(TKDrawingSystem3D* system);
/// Takes the place of every viewer of the project now, for a save on a job's thread.
void CaptureViewerPlacements(TKelvora3DProject* project);

/// Unit KViewer3DUn: the drawing system's request handler and glyph, the shared click object
/// of its popup entries, and the forms' links that give every drawing system its viewer.
extern const TUnitInfo kKViewer3DUnit;
