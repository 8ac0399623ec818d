/*
 * Shows a colour dialog and keeps its result in m_cc. The constructor fills m_cc from its
 * arguments; DoModal passes the owner and the starting colour to platform::AskModal, whose
 * callback runs a QColorDialog over the owner's top-level window and returns whether a valid
 * colour was accepted.
 */
#include "platform/common_dialogs/color_dialog.h"

#include <QColorDialog>

#include "platform/window/modal.h"
#include "platform/window/wnd.h"
#include "platform/qt_types_internal.h"

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : m_pParentWnd(pParentWnd)
{
    m_cc.rgbResult = clrInit;
    // A black start colour (0) leaves CC_RGBINIT unset, but rgbResult still holds it and DoModal
    // starts from rgbResult either way.
    m_cc.Flags = dwFlags | (clrInit != 0 ? CC_RGBINIT : 0);
    m_cc.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
}

INT_PTR CColorDialog::DoModal()
{
    platform::ColorQuestion question;
    question.owner = m_cc.hwndOwner;
    question.initial = m_cc.rgbResult;
    const platform::ColorAnswer answer = platform::AskModal(question, [&] {
        CWnd* owner = CWnd::FromHandle(question.owner);
        const QColor initial(GetRValue(question.initial), GetGValue(question.initial),
                             GetBValue(question.initial));
        QColorDialog dialog(initial, owner && owner->GetWidget() ? owner->GetWidget()->window() : nullptr);
        dialog.setEnabled(true);  // its owner is disabled beneath it
        platform::ColorAnswer a;
        a.ok = dialog.exec() == QDialog::Accepted && dialog.selectedColor().isValid();
        if (a.ok) a.color = platform::ToColorRef(dialog.selectedColor());
        return a;
    });
    // On cancel rgbResult keeps the colour it had before the call.
    if (!answer.ok) return IDCANCEL;
    m_cc.rgbResult = answer.color;
    return IDOK;
}
