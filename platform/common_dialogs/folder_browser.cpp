/*
 * Emulates the shell's folder-browsing calls with a Qt directory dialog. An item list here is
 * nothing but a heap-allocated folder path, freed by ILFree, CoTaskMemFree or the shared
 * allocator's Free. SHBrowseForFolder asks through the modal gateway, writes the last path
 * component into the caller's display-name buffer and returns a new item list. SHGetPathFromIDList
 * copies that path back into a MAX_PATH buffer.
 */
#include "platform/common_dialogs/folder_browser.h"

#include <cstring>
#include <filesystem>

#include <QFileDialog>

#include "platform/cstring.h"
#include "platform/window/modal.h"
#include "platform/window/wnd.h"

/// Our item list: the folder's path.
struct ITEMIDLIST {
    CString path;
};

LPITEMIDLIST ILCreateFromPath(LPCTSTR pszPath)
{
    // A null or empty path gives no item list. Otherwise the caller owns the result and frees it
    // with ILFree or CoTaskMemFree.
    if (!pszPath || !*pszPath) return nullptr;
    return new ITEMIDLIST{pszPath};
}

void ILFree(LPITEMIDLIST pidl)
{
    delete pidl;
}
void CoTaskMemFree(void* pv)
{
    // The pointer is always treated as an item list, so only memory made by these functions may be
    // freed here.
    delete static_cast<LPITEMIDLIST>(pv);
}
void IMalloc::Free(void* pv)
{
    CoTaskMemFree(pv);
}

HRESULT SHGetMalloc(LPMALLOC* ppMalloc)
{
    if (!ppMalloc) return E_FAIL;
    // One static allocator is handed to every caller, and its Free goes to CoTaskMemFree.
    static IMalloc allocator;
    *ppMalloc = &allocator;
    return S_OK;
}

LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO lpbi)
{
    if (!lpbi) return nullptr;
    platform::FolderQuestion question;
    question.owner = lpbi->hwndOwner;
    question.caption = lpbi->lpszTitle ? lpbi->lpszTitle : "";
    if (lpbi->pidlRoot) question.initialDir = lpbi->pidlRoot->path;
    // The lambda builds the Qt dialog. Its answer is ok only when the dialog was accepted with at
    // least one selected directory.
    const platform::FolderAnswer answer = platform::AskModal(question, [&] {
        CWnd* owner = CWnd::FromHandle(question.owner);
        QFileDialog dialog(owner && owner->GetWidget() ? owner->GetWidget()->window() : nullptr,
                           QString::fromUtf8(question.caption.c_str()),
                           QString::fromUtf8(question.initialDir.c_str()));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setEnabled(true);  // its owner is disabled beneath it
        const QString dir = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                                ? dialog.selectedFiles().front()
                                : QString();
        platform::FolderAnswer a;
        a.ok = !dir.isEmpty();
        a.path = dir.toUtf8().constData();
        return a;
    });
    if (!answer.ok || answer.path.IsEmpty()) return nullptr;
    if (lpbi->pszDisplayName) {
        // For /home/user/data the display name is data. When the filename part is empty, as for a
        // path ending in a separator, the whole path is used. Either way it is clipped to MAX_PATH
        // - 1 characters plus the terminator.
        std::string name = std::filesystem::path(answer.path.c_str()).filename().string();
        if (name.empty()) name = answer.path.c_str();
        const std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
        std::memcpy(lpbi->pszDisplayName, name.data(), n);
        lpbi->pszDisplayName[n] = '\0';
    }
    lpbi->iImage = 0;
    return new ITEMIDLIST{answer.path};
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR pszPath)
{
    if (!pidl || !pszPath) return FALSE;
    const std::string path = pidl->path.c_str();
    // A path of MAX_PATH characters or more would not fit with its terminator, so the buffer is
    // emptied and FALSE returned.
    if (path.size() >= MAX_PATH) {
        pszPath[0] = '\0';
        return FALSE;
    }
    std::memcpy(pszPath, path.c_str(), path.size() + 1);
    return TRUE;
}
