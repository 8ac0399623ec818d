/*
 * Describes layer files and shows the description in file pickers. DescribeFile checks that a path
 * is a regular file, counts its layers and reads its header and caption tags into an
 * SLayerFileInfo. FormatLine and FormatText turn that record into text. CInfoFileDialog is a file
 * dialog that shows this text for the file under the cursor. After OK, an open dialog on a complex
 * layer file also asks for a component through CInfoFileComponentDlg.
 */
#include "outside/basecore/info_file_dialog.h"

#include <algorithm>
#include <filesystem>

#include "outside/basecore/layer_description.h"
#include "outside/basecore/layer_file_format.h"
#include "outside/basecore/memory_map.h"
#include "outside/basecore/rdp_except.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/tags.h"
#include "platform/controls/button.h"
#include "platform/controls/static_ctrl.h"
#include "platform/dialogs/data_exchange.h"
#include "platform/last_error.h"

CString SLayerFileInfo::FormatLine() const
{
    // Failures are checked in this order, so a record with no readable header gets exactly one
    // message. The size line is built only for a layer, for example "512 x 256, <type name>,
    // 1048576 bytes", with ", 3 layers" added only when there is more than one layer.
    if (!exists) return kFileNotFoundText;
    if (tooManyOpen) return kTooManyFilesText;
    if (!isLayer) return kNotALayerFileText;
    CString line;
    line.Format("%d x %d, %s, %lld bytes", width, height, GetTypeName(type).c_str(), (long long)fileBytes);
    if (layers > 1) line.AppendFormat(", %d layers", layers);
    return line;
}

CString SLayerFileInfo::FormatText() const
{
    CString text = FormatLine();
    if (!caption.IsEmpty()) text += "\n" + caption;
    if (!description.IsEmpty()) text += "\n" + description;
    return text;
}

CString LayerOpenFailure(LPCTSTR path, DWORD error)
{
    // An error code from the caller that reports too many open files is trusted as it is. Any
    // other code makes the file be mapped again, to learn from this attempt why it cannot be
    // opened.
    if (error == ERROR_TOO_MANY_OPEN_FILES) return kTooManyFilesText;
    CMemoryMap map;
    if (!path || !*path) return kFileNotFoundText;
    if (!map.Open(path, CMemoryMap::kReadOnly)) {
        switch (const DWORD e = ::GetLastError()) {
            case ERROR_TOO_MANY_OPEN_FILES:
                return kTooManyFilesText;
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return kFileNotFoundText;
            default:
                return ErrorText(e);
        }
    }
    // A file that ends before its samples was cut short, or copied in part: the viewer tells
    // both as a cut.
    if (layerfile::LayerCutShort({map.AdresData(), static_cast<std::int64_t>(map.Size())}, 0))
        return LayerCutMessage(path);
    // The file maps and is not cut short, so its contents are what is wrong.
    return kNotALayerFileText;
}

SLayerFileInfo CInfoFileDialog::DescribeFile(LPCTSTR path)
{
    SLayerFileInfo info;
    if (!path || !*path) return info;
    std::error_code error;
    const std::filesystem::path file(path);
    // A folder, a missing name or a status error leaves exists false, so FormatLine reports the
    // file as not found.
    if (!std::filesystem::is_regular_file(file, error)) return info;
    info.exists = true;
    const auto bytes = std::filesystem::file_size(file, error);
    // An unreadable size is shown as 0 bytes rather than refusing a file that is otherwise
    // described.
    info.fileBytes = error ? 0 : std::int64_t(bytes);
    // A negative layer count is clamped to 0, and the header is read only when there is at least
    // one layer.
    info.layers = std::max(CRDPLayer::GetNumLayer(path), 0);
    const auto header = info.layers > 0 ? LayerHeaderOf(path) : std::nullopt;
    if (!header) {
        // A file the program has no descriptor to spare for now is not thereby no layer file.
        if (::GetLastError() == ERROR_TOO_MANY_OPEN_FILES) info.tooManyOpen = true;
        return info;
    }
    info.isLayer = true;
    info.width = header->width;
    info.height = header->height;
    info.type = header->type;
    info.complex = IsComplexType(info.type) != FALSE;
    CLayerDescription::GetDescriptionTag(path, CLayerDescription::kCaptionTag, info.caption);
    CLayerDescription::GetDescriptionTag(path, CLayerDescription::kDescriptionTag, info.description);
    return info;
}

CInfoFileDialog::CInfoFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName,
                                 DWORD dwFlags, LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd)
{
    // The dialog calls this for each path it describes. The text is the format line followed by
    // the caption and description lines that are present.
    SetFileDescriber([](const CString& path) { return DescribeFile(path).FormatText(); });
}

INT_PTR CInfoFileDialog::DoModal()
{
    // The component held before this run is kept, so a cancel at either step restores it.
    const int previous = m_nWhat;
    m_nWhat = 0;
    m_info = {};
    const INT_PTR result = CFileDialog::DoModal();
    if (result != IDOK) {
        m_nWhat = previous;
        return result;
    }
    m_info = DescribeFile(GetPathName());
    // Only an open dialog with asking enabled, on a complex layer, asks for a component. Every
    // other OK returns with a component of 0.
    if (!m_bOpenFileDialog || !m_askComponent || !m_info.isLayer || !m_info.complex) return IDOK;
    // The last component chosen is offered again when the same dialog object is reused.
    CInfoFileComponentDlg ask(GetPathName(), m_info, previous, m_pParentWnd);
    if (ask.DoModal() != IDOK) {
        m_nWhat = previous;
        // A cancel at the component question turns the whole choice into a cancel, although m_info
        // still describes the picked file.
        return IDCANCEL;
    }
    m_nWhat = ask.GetWhat();
    return IDOK;
}

CInfoFileComponentDlg::CInfoFileComponentDlg(const CString& path, const SLayerFileInfo& info, int what,
                                             CWnd* parent)
    : CDialog(IDD_INFO_FILE_COMPONENT, parent), m_path(path), m_info(info), m_nWhat(std::clamp(what, 0, 3))
{
}

BOOL CInfoFileComponentDlg::OnInitDialog()
{
    const std::filesystem::path file(m_path.c_str());
    SetDlgItemText(IDC_INFO_FILE_NAME, file.filename().string().c_str());
    SetDlgItemText(IDC_INFO_FILE_FORMAT, m_info.FormatLine());
    SetDlgItemText(IDC_INFO_FILE_CAPTION, m_info.caption);
    SetDlgItemText(IDC_INFO_FILE_DESCRIPTION, m_info.description);
    return CDialog::OnInitDialog();
}

void CInfoFileComponentDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_INFO_FILE_AMPLITUDE, m_nWhat);
    // A group with no radio button checked yields -1, which is taken as 0.
    if (m_nWhat < 0) m_nWhat = 0;
}
