/*
 * Builds and reads the core library's errors, which are thrown by pointer. The constructor takes a
 * string-table text when the code is a cancel or no message is given. On first construction it
 * registers a disposer, so row-band failures that never reach a caller are still freed. Catchers
 * read the code and text through GetError, then call Delete. JobFailureText and ThrowLayerCut
 * report a file that was cut short or changed during a read in place of the job's own text.
 */
#include "outside/basecore/rdp_except.h"

#include <algorithm>
#include <cstring>

#include "outside/basecore/basecore_strings.h"
#include "platform/kernel/read_watch.h"
#include "platform/kernel/row_bands.h"

namespace {

// The failures of row bands that lose the race to reach the caller are freed here.
bool DisposeLostError(const std::exception_ptr& failure)
{
    // Rethrowing is the only way to learn what the exception_ptr holds; true tells the row bands
    // the failure was a CRDPExcept and is now freed, false that it is not one.
    try {
        std::rethrow_exception(failure);
    } catch (CRDPExcept* error) {
        if (error) error->Delete();
        return true;
    } catch (...) {
        return false;
    }
}

CString StandardText(int code)
{
    switch (code) {
        case RDP_ERROR_CANCEL:
            return basecore::LoadText(basecore::IDS_RDP_CANCEL);
        case RDP_ERROR_PROCESS:
            return basecore::LoadText(basecore::IDS_RDP_PROCESS_ERROR);
        case RDP_ERROR_FFT:
            return basecore::LoadText(basecore::IDS_RDP_FFT_FAILED);
        default: {
            CString text;
            // Codes without their own text get the number formatted into the unknown-error text.
            text.Format(basecore::LoadText(basecore::IDS_RDP_UNKNOWN_ERROR).c_str(), code);
            return text;
        }
    }
}

}  // namespace

CRDPExcept::CRDPExcept(int code, const char* message) : m_nCode(code)
{
    // Before the first error can be thrown, the row bands learn how to free one.
    static const bool disposerRegistered = (platform::RegisterFailureDisposer(DisposeLostError), true);
    (void)disposerRegistered;
    // Whoever catches a cancel recognises it by its text as well as by its code.
    if (code == RDP_ERROR_CANCEL || !message || !*message)
        m_strMessage = StandardText(code);
    else
        m_strMessage = message;
}

BOOL CRDPExcept::GetErrorMessage(LPTSTR buffer, UINT size, UINT* helpId) const
{
    if (helpId) *helpId = 0;
    if (!buffer || size == 0) return FALSE;
    // One byte is kept for the terminator: with size 4 and a 10-character message, 3 characters
    // are copied.
    const size_t n = std::min<size_t>(size - 1, static_cast<size_t>(m_strMessage.GetLength()));
    std::memcpy(buffer, m_strMessage.c_str(), n);
    buffer[n] = '\0';
    return TRUE;
}

void AfxThrowRDPExcept(int code, const char* message)
{
    throw new CRDPExcept(code, message);
}

int GetError(const CRDPExcept* e, CString& text)
{
    if (!e) {
        text.Empty();
        return 0;
    }
    text = e->GetMessage();
    return e->GetCode();
}

CString LayerCutMessage(const char* path, bool changed)
{
    CString text;
    text.Format(
        basecore::LoadText(changed ? basecore::IDS_RDP_LAYER_CHANGED : basecore::IDS_RDP_LAYER_CUT).c_str(),
        path ? path : "");
    return text;
}

CString JobFailureText(const CString& text)
{
    bool changed = false;
    // An empty result means no watched file was cut or changed, so the job's own text stands.
    const std::string cut = platform::CutReadFile(&changed);
    return cut.empty() ? text : LayerCutMessage(cut.c_str(), changed);
}

void ThrowLayerCut(const char* path, bool changed)
{
    AfxThrowRDPExcept(RDP_ERROR_PROCESS, LayerCutMessage(path, changed));
}
