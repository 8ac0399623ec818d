/*
 * Finds temporary folders and unused file names, reads the small pyramid side files kept beside a
 * layer file, builds reduced previews of layer 0, and narrows a value range from a histogram. A
 * pyramid file is named from its source with a "tp0" to "tp3" extension. It may sit beside the
 * source or in a temp folder. FindTMPFile accepts one only when the time in its 24-byte header
 * equals the source's current write time, so writing to the source makes an older pyramid unfound.
 * The preview functions share ReducedRaster: GetPreviewImage returns raw doubles, and
 * GetPreviewImage256 scales them to bytes using the statistics range of the component that was
 * read.
 */
#include "outside/basecore/file_helpers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "outside/basecore/data_type.h"
#include "outside/basecore/layer_file_format.h"
#include "outside/basecore/math_helpers.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/tags.h"
#include "platform/kernel/files.h"
#include "platform/last_error.h"

CString GetTempFolder()
{
    const char* env = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. Trailing slashes are stripped but a lone "/" is
    // kept, so callers can always append "/name".
    std::string dir = (env && *env) ? env : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return CString(dir);
}

CString GetNotExistFileName(const char* folder, const char* prefix, const char* extension)
{
    // The shared atomic counter makes names drawn in the same instant by different threads differ
    // even if their per-thread generators happen to produce the same random words.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random(std::random_device{}());
    std::string dir = (folder && *folder) ? folder : GetTempFolder().str();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::string pre = prefix ? prefix : "rdp";
    const std::string ext = extension ? extension : ".rdp";
    // A name is returned as soon as GetFileAttributes finds nothing under it. After 1000 taken
    // names the result is an empty string, with ERROR_FILE_EXISTS as the last error.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char unique[64];
        std::snprintf(unique, sizeof unique, "%08x-%u-%08x", static_cast<unsigned>(random()), counter++,
                      static_cast<unsigned>(random()));
        const std::string name = dir + "/" + pre + unique + ext;
        if (GetFileAttributes(name.c_str()) == INVALID_FILE_ATTRIBUTES) return CString(name);
    }
    SetLastError(ERROR_FILE_EXISTS);
    return CString();
}

BOOL FileFind(const char* path)
{
    // A null path, an empty path and a directory all read as not found.
    if (!path || !*path) return FALSE;
    const DWORD attributes = GetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CString FormTmpExt(int mode, int /*reserved*/)
{
    CString ext;
    // The mode is clamped into 0..3, so mode 7 gives "tp3" and -1 gives "tp0". The second argument
    // plays no part.
    ext.Format("tp%d", std::clamp(mode, 0, 3));
    return ext;
}

std::uint32_t GetSourceFileTime(const char* path)
{
    // Every failure (a null path, an open failure or a failed time query) gives 0. FindTMPFile
    // compares that 0 like any other time.
    if (!path) return 0;
    HANDLE file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    FILETIME written{};
    const BOOL ok = GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    if (!ok) return 0;
    // Seconds since 1970 from 100-ns intervals since 1601.
    const std::uint64_t ticks = (std::uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return static_cast<std::uint32_t>((ticks - 116444736000000000ULL) / 10000000ULL);
}

BOOL GetTMPInfo(const char* tmpPath, STmpInfo* info)
{
    if (!tmpPath || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE f = CreateFile(tmpPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The header holds an int32 stretch method at byte 0, the doubles low and high at bytes 4 and
    // 12, and an int32 source time at byte 20. A file shorter than 24 bytes fails with
    // ERROR_HANDLE_EOF.
    BYTE h[24];
    DWORD n = 0;
    const BOOL read = ReadFile(f, h, sizeof h, &n, nullptr);
    CloseHandle(f);
    if (!read || n != sizeof h) {
        SetLastError(ERROR_HANDLE_EOF);
        return FALSE;
    }
    info->stretchMethod = layerfile::ReadI32(h);
    std::memcpy(&info->low, h + 4, 8);
    std::memcpy(&info->high, h + 12, 8);
    info->sourceTime = static_cast<std::uint32_t>(layerfile::ReadI32(h + 20));
    return TRUE;
}

namespace {

/// The names a pyramid file of `path` and `mode` may have: beside the source, then in `tempFolder`.
std::vector<std::string> TmpCandidates(const char* path, int mode, const char* tempFolder)
{
    std::vector<std::string> names;
    if (!path || !*path) return names;
    const std::string p = path;
    const size_t slash = p.find_last_of('/');
    const size_t dot = p.find_last_of('.');
    // Only an extension of the last path component is dropped. For "/a.b/c" no dot follows the
    // last slash, so the stem stays "/a.b/c". For "/d/c.rdp" the stem becomes "/d/c".
    const std::string stem =
        (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? p.substr(0, dot) : p;
    const std::string ext = "." + FormTmpExt(mode, 0).str();
    // The first candidate lies beside the source, for example "/d/c.tp2" for mode 2. The second,
    // added only when a temp folder is given, is "<tempFolder>/c.tp2".
    names.push_back(stem + ext);
    if (tempFolder && *tempFolder) {
        const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
        names.push_back(std::string(tempFolder) + "/" + base + ext);
    }
    return names;
}

}  // namespace

CString FindTMPFile(const char* path, int mode, const char* tempFolder)
{
    // The source time is read once. The first candidate that exists, has a full header and carries
    // that same time wins, so the copy beside the source is preferred over the one in the temp
    // folder.
    const std::uint32_t sourceTime = GetSourceFileTime(path);
    for (const std::string& name : TmpCandidates(path, mode, tempFolder)) {
        STmpInfo info;
        if (FileFind(name.c_str()) && GetTMPInfo(name.c_str(), &info) && info.sourceTime == sourceTime)
            return CString(name);
    }
    return CString();
}

BOOL DeleteTMP(const char* path, int mode, const char* tempFolder)
{
    BOOL ok = TRUE;
    // Every existing candidate is tried even after one deletion fails. The result is FALSE if any
    // deletion failed, and TRUE when nothing existed.
    for (const std::string& name : TmpCandidates(path, mode, tempFolder))
        if (FileFind(name.c_str()) && !DeleteFile(name.c_str())) ok = FALSE;
    return ok;
}

namespace {

/// Samples every step-th value of component `mode` of layer 0, rows from the bottom.
bool ReducedRaster(const char* path, int mode, int* width, int* height, std::vector<double>* values,
                   double* low, double* high, BOOL* complex)
{
    // Files without statistics have no preview (the tools rely on that).
    if (GetSizeTag(path, TAG_STATISTICS) < 0) return false;
    CRDPLayer layer;
    if (!layer.OpenLayer(path, kOpenReadOnly)) return false;
    const int w = layer.Width(), h = layer.Height();
    // The step is the ceiling of the longer side over kPreviewSide, and at least 1. For example,
    // were kPreviewSide 256, a 1000 x 300 layer would give step 4 and a 250 x 75 preview.
    const int step = std::max(1, (std::max(w, h) + kPreviewSide - 1) / kPreviewSide);
    const int pw = (w + step - 1) / step, ph = (h + step - 1) / step;
    // A non-complex layer always reads its real component. For a complex layer, the mode is
    // clamped to the component codes 0..3.
    const int component = layer.IsComplex() ? std::clamp(mode, 0, 3) : kReal;
    values->assign(static_cast<size_t>(pw) * ph, 0.0);
    for (int r = 0; r < ph; ++r) {
        // Preview row r samples layer row (ph - 1 - r) * step, so the first preview row comes from
        // the bottom of the layer.
        const int y = (ph - 1 - r) * step;
        for (int c = 0; c < pw; ++c)
            (*values)[static_cast<size_t>(r) * pw + c] = layer.GetValue(c * step, y, component);
    }
    // What was read past a cut made meanwhile are zeros: no preview rather than a wrong one.
    if (layer.IsDamaged()) return false;
    *width = pw;
    *height = ph;
    *complex = layer.IsComplex();
    // The bounds come from the statistics of the component that was read. A non-complex layer
    // switches on 0.
    switch (layer.IsComplex() ? component : 0) {
        case kPhase: {
            const BYTE* phase = static_cast<const BYTE*>(layer.GetTag(TAG_PHASE_STATISTICS));
            // The phase bounds are copied as raw 8-byte doubles from the phase statistics record
            // at its min and max offsets.
            std::memcpy(low, phase + layerfile::kStatMin, 8);
            std::memcpy(high, phase + layerfile::kStatMax, 8);
            break;
        }
        case kReal:
            *low = layer.reMin();
            *high = layer.reMax();
            break;
        case kImaginary:
            *low = layer.imMin();
            *high = layer.imMax();
            break;
        default:
            *low = layer.Min();
            *high = layer.Max();
            break;
    }
    return true;
}

}  // namespace

BOOL GetPreviewImage(const char* path, SDoublePreviewImage& image, int mode)
{
    double low = 0, high = 0;
    BOOL complex = FALSE;
    // This plain form drops the range and the complex flag, so the caller gets the raw sample
    // values only.
    return ReducedRaster(path, mode, &image.width, &image.height, &image.data, &low, &high, &complex);
}

BOOL GetPreviewImage256(const char* path, S256PreviewImage& image, int mode)
{
    std::vector<double> values;
    double low = 0, high = 0;
    if (!ReducedRaster(path, mode, &image.width, &image.height, &values, &low, &high, &image.complex))
        return FALSE;
    const double range = high - low;
    // A zero, negative or non-finite range maps every pixel to 0 instead of dividing by it.
    // Otherwise, low 10 and high 20 give a scale of 25.5, and a value of 14 gives round(102) =
    // 102.
    const double scale = (std::isfinite(range) && range > 0) ? 255.0 / range : 0.0;
    image.pixels.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        image.pixels[i] = static_cast<BYTE>(std::clamp(Round((values[i] - low) * scale), 0, 255));
    return TRUE;
}

BOOL PseudoMinMaxCalculator(double min, double max, const DWORD* hist, double* low, double* high)
{
    // An infinite or NaN bound has no bins to cut at (the histogram of such a range is all in
    // its first bin): refused rather than answered with NaN bounds.
    if (!hist || !low || !high || !std::isfinite(min) || !std::isfinite(max)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::uint64_t total = 0;
    for (int i = 0; i < 256; ++i) total += hist[i];
    // The cut is half a percent of all counts; for example, 10 000 samples give a cut of 50.
    const double cut = 0.005 * double(total);
    // Bin edges as weighted means of the bounds: finite even for a range wider than the
    // largest double.
    auto edge = [&](int k) { return k >= 256 ? max : min * (1.0 - k / 256.0) + max * (k / 256.0); };
    int lo = 0, hi = 255;
    std::uint64_t acc = 0;
    // lo stops at the first bin from the bottom where the running count exceeds the cut. If no bin
    // does, lo ends at 255.
    for (; lo < 255; ++lo) {
        acc += hist[lo];
        if (double(acc) > cut) break;
    }
    acc = 0;
    // hi is found the same way from the top, but it never drops below lo, so the result never
    // inverts.
    for (; hi > lo; --hi) {
        acc += hist[hi];
        if (double(acc) > cut) break;
    }
    *low = total ? edge(lo) : min;
    *high = total ? edge(hi + 1) : max;
    // An empty histogram keeps the given bounds. Otherwise high is the upper edge of bin hi: with
    // lo 3, hi 250, min 0 and max 256, the bounds are 3 and 251.
    return TRUE;
}
