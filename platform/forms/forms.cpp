/*
 * Implements forms, the application object, the screen object and the registry of classes that
 * form layouts may name. Creating a form finds the layout resource named after its class in
 * capitals and makes the window. ReadFormLayout then constructs each component by its registered
 * class, applies properties, binds events to the form's named handlers and runs Loaded before
 * OnCreate. ShowModal loops over the modal loop until CloseQuery and OnClose let the form close,
 * and Escape and Enter are routed to the Cancel, focused or Default button. Forms join Screen's
 * list on creation and leave it before destruction. The unit's init makes the global Application
 * and Screen and registers the library classes, and its final step undoes this.
 */
#include "platform/forms/forms.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include <QCoreApplication>

#include "platform/forms/buttons.h"
#include "platform/forms/comctrls.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/extctrls.h"
#include "platform/forms/format.h"
#include "platform/forms/grids.h"
#include "platform/forms/image_list.h"
#include "platform/forms/menus.h"
#include "platform/forms/stdctrls.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/window_dc.h"
#include "platform/resources/module_resources.h"
#include "platform/window/modal.h"
#include "platform/window/modal_gate.h"
#include "platform/window/nonclient.h"

IMPLEMENT_TCLASS(TForm, TWinControl)
IMPLEMENT_TCLASS(TApplication, TComponent)
IMPLEMENT_TCLASS(TScreen, TComponent)

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

// --- classes known to layouts ------------------------------------------------------------------------
namespace {

std::vector<TClass>& Classes()
{
    // The vector is allocated once and never deleted, so it is not destroyed with other statics.
    static auto* classes = new std::vector<TClass>;
    return *classes;
}

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char keeps bytes above 127 valid arguments for toupper.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Maps a border style to the frame bits of the window style. bsNone and any other value give no
// frame bits.
DWORD BorderBits(TFormBorderStyle style)
{
    switch (style) {
        case bsSingle:
        case bsToolWindow:
            return WS_BORDER;
        case bsSizeable:
        case bsSizeToolWin:
            return WS_THICKFRAME;
        case bsDialog:
            return WS_DLGFRAME;
        default:
            return 0;
    }
}

void ApplyFont(TFont* font, const TFontResource& record)
{
    // A record without a font name leaves the font as it is, so a layout may omit the font.
    if (!record.name) return;
    font->SetName(record.name);
    font->SetSize(record.size);
    font->SetStyle(record.style);
    font->SetColor(record.color);
}

}  // namespace

void RegisterClasses(std::span<const TClass> classes)
{
    // Null classes and classes already present are skipped, so registering the same list twice
    // keeps one entry per class.
    for (TClass cls : classes)
        if (cls && std::find(Classes().begin(), Classes().end(), cls) == Classes().end())
            Classes().push_back(cls);
}

void UnregisterClasses(std::span<const TClass> classes)
{
    // Removes every occurrence of each class. Classes that were never registered are ignored.
    for (TClass cls : classes) std::erase(Classes(), cls);
}

TClass FindClass(const char* name)
{
    if (!name) return nullptr;
    // The match is case-insensitive and the first registered match wins. A null or unknown name
    // gives null.
    for (TClass cls : Classes())
        if (SameText(cls->name, name)) return cls;
    return nullptr;
}

const TFormResource* FindFormResource(const char* name)
{
    if (!name) return nullptr;
    struct Search {
        const char* name;
        const TFormResource* found = nullptr;
    } search{name};
    // The callback returns true once a form resource whose name matches case-insensitively is
    // stored in the Search context.
    platform::VisitModuleResources(
        [](const platform::ModuleResources& record, void* context) {
            auto& s = *static_cast<Search*>(context);
            for (const TFormResource& form : record.forms)
                if (form.name && SameText(form.name, s.name)) {
                    s.found = &form;
                    return true;
                }
            return false;
        },
        &search);
    return search.found;
}

// --- TControl's layout fields ------------------------------------------------------------------------------
void TControl::ReadLayout(const TControlResource& record)
{
    // A plain control rejects layout fields meant for lists, check boxes and pages. page is
    // negative when none is given, so any page of 0 or more throws.
    if (!record.items.empty()) throw EComponentError(Format("%s takes no items", ClassName()));
    if (record.checked) throw EComponentError(Format("%s cannot be checked", ClassName()));
    if (record.page >= 0) throw EComponentError(Format("%s has no pages", ClassName()));
    ReadControlFields(record);
}

void TControl::ReadControlFields(const TControlResource& record)
{
    SetBounds(record.bounds.left, record.bounds.top, record.bounds.width, record.bounds.height);
    // Align and anchors are stored without realigning; ReadFormLayout calls Realign once at its
    // end.
    m_align = record.align;
    m_anchors = record.anchors;
    if (record.caption) SetCaption(record.caption);
    SetVisible(record.visible);
    SetEnabled(record.enabled);
    // Only a layout that names a font overrides the control's font, and it then clears
    // m_parentFont.
    if (record.font.name) {
        ApplyFont(m_font, record.font);
        m_parentFont = false;
    }
}

// --- TForm ---------------------------------------------------------------------------------------------
TForm::~TForm() = default;

void TForm::Create(void* owner)
{
    TWinControl::Create(owner);
    m_paintsItself = true;
    m_window = this;
    m_classProc = this;
    m_canvas = NewControlCanvas(this);
    // The form joins Screen's list before its layout is looked up.
    if (Screen) Screen->m_forms.push_back(this);
    // For a class named TMainForm, the resource looked up is TMAINFORM.
    const std::string layoutName = UpperCase(ClassName());
    const TFormResource* layout = FindFormResource(layoutName.c_str());
    if (!layout) throw EResNotFound("Resource " + layoutName + " not found");
    // While m_loading is set, VisibleChanged neither shows nor hides the window, so Visible values
    // read from the layout take effect only on a later show.
    m_loading = true;
    m_borderStyle = layout->borderStyle;
    m_position = layout->position;
    TControl::SetColor(layout->color);
    ApplyFont(Font(), layout->font);
    TControl::SetCaption(layout->caption ? layout->caption : "");
    // The window must exist before SetClientSize, so that the frame of the border style can be
    // added to the client size.
    CreateWnd(nullptr);
    SetClientSize(layout->clientWidth, layout->clientHeight);
    ReadFormLayout(*layout);
    // Centring is done after the layout, since ClientWidth, ClientHeight or other properties there
    // may have changed the form's size.
    if (m_position == poScreenCenter) SetPosition(poScreenCenter);
    m_loading = false;
    // Loaded runs before OnCreate, so a subclass can fetch its controls with FindControl before
    // its OnCreate handler uses them.
    Loaded();
    if (OnCreate) OnCreate(this);
}

void TForm::BeforeDestruction()
{
    if (OnDestroy) {
        const TNotifyEvent onDestroy = OnDestroy;
        // OnDestroy is cleared before the call, so re-entering BeforeDestruction cannot run the
        // handler twice.
        OnDestroy = {};
        onDestroy(this);
    }
    // Screen's list stops naming the form before its components and window are freed.
    if (Screen) std::erase(Screen->m_forms, this);
    TWinControl::BeforeDestruction();
    FreeControlCanvas(m_canvas);
    if (m_hWnd) CWnd::DestroyWindow();
}

void TForm::CreateParams(TCreateParams& params)
{
    params.Caption = TControl::Caption();
    // Always a popup without the caption bit, with frame bits from BorderBits; for example,
    // bsDialog adds WS_DLGFRAME.
    params.Style = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX |
                   WS_MAXIMIZEBOX | BorderBits(m_borderStyle);
    // Both tool-window styles add WS_EX_TOOLWINDOW on top of their frame bits.
    params.ExStyle = (m_borderStyle == bsToolWindow || m_borderStyle == bsSizeToolWin) ? WS_EX_TOOLWINDOW : 0;
    params.X = Left();
    params.Y = Top();
    // A form with zero width or height still gets a 1 by 1 window.
    params.Width = std::max(Width(), 1);
    params.Height = std::max(Height(), 1);
}

void TForm::CreateWnd(CWnd*)
{
    TCreateParams params;
    CreateParams(params);
    if (!params.WndParent && !(params.Style & WS_CHILD) && Application)
        params.WndParent = Application->DefaultOwner();
    // Each form class is a window class of its own name, as the class library has it.
    AfxRegisterClass(ClassName(), CS_DBLCLKS);
    // WS_VISIBLE is masked out, so the window starts hidden and is shown only through
    // VisibleChanged or Show.
    if (!CreateEx(params.ExStyle, ClassName(), params.Caption.c_str(), params.Style & ~WS_VISIBLE, params.X,
                  params.Y, params.Width, params.Height, params.WndParent, nullptr))
        throw EComponentError(Format("Cannot create the window of %s", ClassName()));
    UpdateBoundsFromWindow();
    WindowMade();
}

void TForm::ReadFormLayout(const TFormResource& layout)
{
    // Pairs each new component with its record, so that properties, events and Loaded run in later
    // passes once every component of the layout exists. A property that names another component
    // then resolves whatever the order of the records.
    std::vector<std::pair<TComponent*, const TControlResource*>> made;
    for (const TControlResource& record : layout.controls) {
        TClass cls = FindClass(record.className);
        // Every record must name a registered class derived from TComponent. The first bad record
        // throws and stops reading.
        if (!cls || !cls->InheritsFrom(TComponent::StaticClass()))
            throw EComponentError(
                Format("Class %s not found", record.className ? record.className : "(none)"));
        if (!record.name || !*record.name)
            throw EComponentError(Format("A %s of %s has no name", cls->name, ClassName()));
        // Names must be unique among the form's components. A parent must come earlier in the
        // list, since FindComponent sees only components already made.
        if (FindComponent(record.name))
            throw EComponentError(Format("A component named %s already exists", record.name));
        TComponent* parentComponent = nullptr;
        if (record.parent) {
            parentComponent = FindComponent(record.parent);
            if (!parentComponent)
                throw EComponentError(Format("Parent %s of %s not found", record.parent, record.name));
        }
        auto* component = static_cast<TComponent*>(cls->Construct(static_cast<TComponent*>(this)));
        component->SetName(record.name);
        component->SetTag(record.tag);
        made.emplace_back(component, &record);
        // Menu items are not placed as controls. They join a popup menu's Items or a parent item,
        // and get no ReadLayout or SetParent.
        if (auto* item = ObjectAs<TMenuItem>(component)) {
            if (record.caption) item->SetCaption(record.caption);
            if (auto* menu = ObjectAs<TPopupMenu>(parentComponent))
                menu->Items()->Add(item);
            else if (auto* parentItem = ObjectAs<TMenuItem>(parentComponent))
                parentItem->Add(item);
            else
                throw EComponentError(Format("Menu item %s needs a menu as its parent", record.name));
            continue;
        }
        auto* control = ObjectAs<TControl>(component);
        // Components that are not controls read their layout fields but get no parent.
        if (!control) {
            component->ReadLayout(record);
            continue;
        }
        // A control without a parent record goes straight on the form, and a named parent must be
        // a windowed control.
        TWinControl* parent = this;
        if (parentComponent) {
            parent = ObjectAs<TWinControl>(parentComponent);
            if (!parent) throw EComponentError(Format("%s cannot hold controls", record.parent));
        }
        // ReadLayout runs before SetParent, so bounds, caption and visibility are set when the
        // control joins its parent.
        control->ReadLayout(record);
        control->SetParent(parent);
    }
    // Component properties are applied before the form's own. An unknown property name throws
    // rather than being skipped.
    for (const auto& [component, record] : made)
        for (const TPropertyResource& property : record->properties)
            if (!component->SetProperty(property.name, property.value, this))
                throw EComponentError(Format("%s has no property %s", component->ClassName(), property.name));
    for (const TPropertyResource& property : layout.properties)
        if (!SetProperty(property.name, property.value, this))
            throw EComponentError(Format("%s has no property %s", ClassName(), property.name));
    // Handlers is called once and the list is reused for every binding. The components' events are
    // bound before the form's.
    const std::vector<THandler> handlers = Handlers();
    for (const auto& [component, record] : made) BindEvents(component, record->events, handlers);
    BindEvents(this, layout.events, handlers);
    // Loaded runs for the components in layout order, then Realign lays out the aligned controls
    // once.
    for (const auto& [component, record] : made) component->Loaded();
    Realign();
}

void TForm::BindEvents(TComponent* component, std::span<const TEventBinding> events,
                       const std::vector<THandler>& handlers)
{
    for (const TEventBinding& binding : events) {
        // Handler names match case-insensitively. An unknown handler, or an event the component
        // does not accept, throws.
        const auto found = std::find_if(handlers.begin(), handlers.end(), [&](const THandler& h) {
            return SameText(h.Name(), binding.handler);
        });
        if (found == handlers.end())
            throw EComponentError(Format("Handler %s not found in %s", binding.handler, ClassName()));
        if (!component->SetEvent(binding.event, *found))
            throw EComponentError(Format("%s has no event %s", component->ClassName(), binding.event));
    }
}

LRESULT TForm::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_window) return CWnd::WindowProc(message, wParam, lParam);  // being freed
    return WindowMessage(message, wParam, lParam);
}

LRESULT TForm::CallClassProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CWnd::WindowProc(message, wParam, lParam);
}

void TForm::WndProc(TMessage& message)
{
    switch (message.Msg) {
        case WM_SHOWWINDOW:
            // Shown or hidden by the program; not when its owner takes it along.
            if (message.LParam == 0) {
                if (message.WParam)
                    DoShow();
                else
                    DoHide();
            }
            break;
        case WM_CLOSE:
            // WM_CLOSE goes through Close, so CloseQuery and OnClose decide what happens instead
            // of the default handler.
            Close();
            return;
        case CM_RELEASE:
            Free();  // nothing of the form is touched after this
            return;
        case WM_MOVE:
            // The default handler moves the window first; then the stored position is read back
            // from it.
            DefaultHandler(message);
            UpdateBoundsFromWindow();
            return;
        case WM_COMMAND:
            // Only control-less IDOK and IDCANCEL commands are taken here. DefaultCommand always
            // returns true, so such commands never reach the base.
            if (message.LParam == 0 &&
                (LOWORD(message.WParam) == IDOK || LOWORD(message.WParam) == IDCANCEL) &&
                DefaultCommand(LOWORD(message.WParam)))
                return;
            break;
        default:
            break;
    }
    TWinControl::WndProc(message);
}

TButton* TForm::FindButton(const std::function<bool(const TButton&)>& wanted)
{
    // Walks the form with an explicit stack. All children of a container are tested in index order
    // before the most recently pushed container is opened, so a button on the form itself wins
    // over one inside a panel.
    std::vector<TWinControl*> pending{this};
    while (!pending.empty()) {
        TWinControl* container = pending.back();
        pending.pop_back();
        for (int i = 0; i < container->ControlCount(); ++i) {
            TControl* c = container->Control(i);
            if (auto* button = ObjectAs<TButton>(c); button && button->Visible() && wanted(*button))
                return button;
            if (auto* win = ObjectAs<TWinControl>(c)) pending.push_back(win);
        }
    }
    return nullptr;
}

bool TForm::DefaultCommand(int id)
{
    // On a form with an enabled Cancel button, IDCANCEL clicks it, while a disabled one just
    // swallows the command. Without such a button, a modal form ends with mrCancel and a modeless
    // one ignores the command.
    const TModalResult wanted = id == IDOK ? mrOk : mrCancel;
    if (TButton* button = FindButton([wanted](const TButton& b) { return b.ModalResult() == wanted; })) {
        if (button->Enabled()) button->Click();
        return true;
    }
    if (m_modal) SetModalResult(wanted);
    return true;
}

BOOL TForm::PreTranslateMessage(MSG* pMsg)
{
    // Only Escape and Enter key-downs are intercepted; every other message takes the normal path.
    if (pMsg->message != WM_KEYDOWN || (pMsg->wParam != VK_ESCAPE && pMsg->wParam != VK_RETURN))
        return CWnd::PreTranslateMessage(pMsg);
    if (pMsg->wParam == VK_ESCAPE) {
        // A modeless form without a Cancel button leaves Escape to its controls.
        if (!m_modal && !FindButton([](const TButton& b) { return b.ModalResult() == mrCancel; }))
            return CWnd::PreTranslateMessage(pMsg);
        return DefaultCommand(IDCANCEL);
    }
    // A memo keeps Enter. A focused check box does not count as the focused button, so Enter then
    // goes to the Default button.
    TWinControl* focused = TWinControl::FromHandle(pMsg->hwnd);
    if (ObjectAs<TMemo>(focused)) return CWnd::PreTranslateMessage(pMsg);  // a new line
    auto* focusedButton = ObjectAs<TButton>(focused);
    TButton* button = focusedButton && !ObjectAs<TCheckBox>(focused)
                          ? focusedButton
                          : FindButton([](const TButton& b) { return b.Default(); });
    if (!button) return CWnd::PreTranslateMessage(pMsg);
    // TRUE is returned even for a disabled button, so the Enter key is consumed either way.
    if (button->Enabled()) button->Click();
    return TRUE;
}

void TForm::Show()
{
    // SetVisible shows the window in its stored state through VisibleChanged, and SetWindowPos
    // then raises it above its siblings.
    SetVisible(true);
    if (m_hWnd) SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void TForm::VisibleChanged()
{
    // While the form is hidden, m_windowState decides how the next show looks. A window still
    // minimised or maximised is shown with SW_SHOW rather than being reset to normal.
    if (!m_hWnd || m_loading) return;
    if (!Visible()) {
        ShowWindow(SW_HIDE);
        return;
    }
    switch (m_windowState) {
        case wsMinimized:
            ShowWindow(SW_SHOWMINIMIZED);
            break;
        case wsMaximized:
            ShowWindow(SW_SHOWMAXIMIZED);
            break;
        default:
            ShowWindow(IsIconic() || IsZoomed() ? SW_SHOW : SW_SHOWNORMAL);
            break;
    }
}

void TForm::DoShow()
{
    if (OnShow) OnShow(this);
}

void TForm::DoHide()
{
    if (OnHide) OnHide(this);
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::DoClose(TCloseAction& action)
{
    if (OnClose) OnClose(this, action);
}

void TForm::Close()
{
    // A modal form only records mrCancel; ShowModal's loop then asks CloseQuery and OnClose.
    if (m_modal) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    switch (action) {
        case caHide:
            Hide();
            break;
        case caMinimize:
            SetWindowState(wsMinimized);
            break;
        case caFree:
            Release();
            break;
        // caNone and any unknown action leave the form as it is.
        default:
            break;
    }
}

void TForm::Release()
{
    // Freeing is posted as CM_RELEASE so it runs after the current message. A form without a
    // window is never freed this way.
    if (m_hWnd) PostMessage(CM_RELEASE, 0, 0);
}

TModalResult TForm::ShowModal()
{
    // A form that is both visible and showing cannot be made modal.
    if (Visible() && Showing()) throw EInvalidOperation("Cannot make a visible window modal");
    if (m_modal) throw EInvalidOperation("The form is modal already");
    // The handle is kept because the form may be destroyed during the loop, and IsWindow on it is
    // the only check made afterwards.
    const HWND hwnd = m_hWnd;
    m_modal = true;
    m_modalResult = mrNone;
    TCloseAction action = caHide;
    {
        // The rest of the program takes no input while the form is up: otherwise the
        // administrator could load a project from under a New dialog that lists its groups.
        const platform::ModalGate gate(hwnd);
        Show();
        for (;;) {
            // Each pass turns a loop result of 0 or less into mrCancel, unless a result was
            // already set. CloseQuery picks caHide or caNone, and OnClose may change it. caNone
            // without a modal responder clears the result and runs the loop again.
            const int result = RunModalLoop(0);
            // When the window is gone, the function returns at once without touching the form's
            // members.
            if (!IsWindow(hwnd)) return result > 0 ? result : mrCancel;
            if (m_modalResult == mrNone) m_modalResult = result > 0 ? result : mrCancel;
            action = caNone;
            if (CloseQuery()) action = caHide;
            DoClose(action);
            // A form that refuses to close goes on being modal; one the responder answered
            // cannot be asked again.
            if (action != caNone || platform::GetModalResponder()) break;
            m_modalResult = mrNone;
        }
    }
    // The gate's scope has ended here. The form is then hidden and, for caFree, released after the
    // current message.
    m_modal = false;
    const TModalResult result = m_modalResult;
    Hide();
    if (action == caFree) Release();
    return result;
}

void TForm::SetModalResult(TModalResult result)
{
    m_modalResult = result;
    // Setting mrNone never ends the loop; outside ShowModal the value is only stored.
    if (m_modal && result != mrNone) CWnd::EndModalLoop(result);
}

void TForm::EndModalLoop(int nResult)
{
    // A call of EndModalLoop(-1) with no result set records mrCancel, while a result already set
    // by SetModalResult is kept.
    if (m_modal && m_modalResult == mrNone) m_modalResult = nResult > 0 ? nResult : mrCancel;
    CWnd::EndModalLoop(nResult);
}

TWindowState TForm::WindowState() const
{
    // A hidden form reports the state it will be shown in; a visible one reports the window's
    // actual state.
    if (!m_hWnd || !IsWindowVisible()) return m_windowState;
    return IsIconic() ? wsMinimized : IsZoomed() ? wsMaximized : wsNormal;
}

void TForm::SetWindowState(TWindowState state)
{
    m_windowState = state;
    // On a hidden form the state is only stored, and VisibleChanged applies it at the next show.
    if (!m_hWnd || !Visible()) return;
    ShowWindow(state == wsMinimized ? SW_MINIMIZE : state == wsMaximized ? SW_MAXIMIZE : SW_RESTORE);
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    if (style == m_borderStyle) return;
    m_borderStyle = style;
    // All three frame bits are cleared and the new ones set; SWP_FRAMECHANGED makes the frame be
    // recomputed.
    if (m_hWnd) ModifyStyle(WS_BORDER | WS_DLGFRAME | WS_THICKFRAME, BorderBits(style), SWP_FRAMECHANGED);
}

void TForm::SetPosition(TFormPosition position)
{
    m_position = position;
    // Only poScreenCenter moves the form. On a 1920 by 1080 screen, an 800 by 600 form gets left
    // 560 and top 240.
    if (position != poScreenCenter || !Screen) return;
    SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
}

void TForm::SetClientSize(int width, int height)
{
    if (!m_hWnd) return TWinControl::SetClientSize(width, height);
    RECT outer{0, 0, width, height};
    // AdjustWindowRectEx grows the client rectangle by the frame of the window's current style.
    // The form keeps its position.
    AdjustWindowRectEx(&outer, GetStyle(), FALSE, GetExStyle());
    SetBounds(Left(), Top(), outer.right - outer.left, outer.bottom - outer.top);
}

void TForm::PaintWindow(HDC dc)
{
    // The binding points the canvas at the paint DC while Paint runs.
    ControlCanvasBinding binding(m_canvas, dc);
    Paint();
}

void TForm::Paint()
{
    // The background is filled first, so OnPaint draws on top of it.
    m_canvas->Brush()->SetColor(Color());
    m_canvas->FillRect(ClientRect());
    if (OnPaint) OnPaint(this);
}

bool TForm::SetProperty(std::string_view name, std::string_view value, TComponent* form)
{
    // The enum casts rely on the name lists following the enums' declared order. Names not handled
    // here go to TWinControl.
    if (SameText(name, "Position"))
        SetPosition(static_cast<TFormPosition>(PropertyEnum(value, {"poDesigned", "poScreenCenter"})));
    else if (SameText(name, "BorderStyle"))
        SetBorderStyle(static_cast<TFormBorderStyle>(PropertyEnum(
            value, {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"})));
    else if (SameText(name, "ClientWidth"))
        SetClientSize(PropertyInt(value), ClientHeight());
    else if (SameText(name, "ClientHeight"))
        SetClientSize(ClientWidth(), PropertyInt(value));
    else if (SameText(name, "WindowState"))
        SetWindowState(
            static_cast<TWindowState>(PropertyEnum(value, {"wsNormal", "wsMinimized", "wsMaximized"})));
    else
        return TWinControl::SetProperty(name, value, form);
    return true;
}

bool TForm::SetEvent(std::string_view name, const THandler& handler)
{
    if (SameText(name, "OnCreate"))
        OnCreate = handler.As<TNotifyEvent>(name);
    else if (SameText(name, "OnDestroy"))
        OnDestroy = handler.As<TNotifyEvent>(name);
    else if (SameText(name, "OnShow"))
        OnShow = handler.As<TNotifyEvent>(name);
    else if (SameText(name, "OnHide"))
        OnHide = handler.As<TNotifyEvent>(name);
    else if (SameText(name, "OnClose"))
        OnClose = handler.As<TCloseEvent>(name);
    else if (SameText(name, "OnCloseQuery"))
        OnCloseQuery = handler.As<TCloseQueryEvent>(name);
    else if (SameText(name, "OnPaint"))
        OnPaint = handler.As<TNotifyEvent>(name);
    else
        return TWinControl::SetEvent(name, handler);
    return true;
}

// --- TApplication
// -------------------------------------------------------------------------------------------
void TApplication::HandleException(const std::exception& error)
{
    // EAbort is silent, so it shows no box.
    if (dynamic_cast<const EAbort*>(&error)) return;
    MessageBox(error.what(), nullptr, MB_OK | MB_ICONERROR);
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Deferred deletes are flushed after the events, so objects scheduled for deletion during them
    // are gone on return.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::SetHint(const std::string& hint)
{
    // Setting the same hint again does not fire OnHint.
    if (hint == m_hint) return;
    m_hint = hint;
    if (OnHint) OnHint(this);
}

int TApplication::MessageBox(const std::string& text, const char* caption, UINT flags)
{
    HWND owner = DefaultOwner();
    // The active form owns the box when there is one, else the default owner does. An empty title
    // passes a null caption.
    if (TForm* active = Screen ? Screen->ActiveForm() : nullptr) owner = active->GetSafeHwnd();
    const std::string title = caption ? caption : m_title;
    return ::MessageBox(owner, text.c_str(), title.empty() ? nullptr : title.c_str(), flags);
}

// --- TScreen
// -------------------------------------------------------------------------------------------------
TForm* TScreen::Forms(int index) const
{
    // An index out of range gives null instead of throwing.
    return index >= 0 && index < FormCount() ? m_forms[static_cast<std::size_t>(index)] : nullptr;
}

TForm* TScreen::ActiveForm() const
{
    // Only windows of forms in the list count, so an active window that is not a form gives null.
    CWnd* active = CWnd::GetActiveWindow();
    for (TForm* form : m_forms)
        if (static_cast<CWnd*>(form) == active) return form;
    return nullptr;
}

int TScreen::Width() const
{
    return GetSystemMetrics(SM_CXSCREEN);
}

int TScreen::Height() const
{
    return GetSystemMetrics(SM_CYSCREEN);
}

int TScreen::Depth() const
{
    HDC dc = GetDC(nullptr);
    // Without a screen DC, 32 bits per pixel is assumed.
    const int bits = dc ? GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) : 32;
    if (dc) ReleaseDC(nullptr, dc);
    return bits;
}

// --- unit Forms
// ------------------------------------------------------------------------------------------------
namespace {

std::span<const TClass> LibraryClasses()
{
    // The library classes that layouts may name by class name. The same array is registered by
    // FormsInit and unregistered by FormsFinal.
    static const TClass classes[] = {
        TLabel::StaticClass(),       TStaticText::StaticClass(), TEdit::StaticClass(),
        TMemo::StaticClass(),        TButton::StaticClass(),     TCheckBox::StaticClass(),
        TRadioGroup::StaticClass(),  TGroupBox::StaticClass(),   TComboBox::StaticClass(),
        TListBox::StaticClass(),     TTreeView::StaticClass(),   TListView::StaticClass(),
        TPanel::StaticClass(),       TBevel::StaticClass(),      TSplitter::StaticClass(),
        TPageControl::StaticClass(), TTabSheet::StaticClass(),   TTrackBar::StaticClass(),
        TStringGrid::StaticClass(),  TPaintBox::StaticClass(),   TSpeedButton::StaticClass(),
        TToolBar::StaticClass(),     TToolButton::StaticClass(), TTimer::StaticClass(),
        TOpenDialog::StaticClass(),  TSaveDialog::StaticClass(), TImageList::StaticClass(),
        TPopupMenu::StaticClass(),   TMenuItem::StaticClass(),
    };
    return classes;
}

void FormsInit()
{
    // Application and Screen exist before any form: TForm::Create adds forms to Screen, and
    // CreateWnd asks Application for the owner window.
    Application = TApplication::New();
    Screen = TScreen::New();
    RegisterClasses(LibraryClasses());
}

void FormsFinal()
{
    // The teardown runs in reverse of FormsInit. FreeAndNil leaves both globals null, which the
    // form code checks before using them.
    UnregisterClasses(LibraryClasses());
    FreeAndNil(Screen);
    FreeAndNil(Application);
}

}  // namespace

const TUnitInfo kFormsUnit = {"Forms", FormsInit, FormsFinal};
