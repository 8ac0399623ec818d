/*
 * Owns either a mapped view of a file or a block of committed process memory, and can be moved but
 * not copied. Open maps a file it opens by path, MapFile maps a handle the caller keeps, and
 * CreateAnonymous allocates memory that belongs to no file. Each of them calls Close first, and
 * the two file paths go through MapHandle. m_private chooses how Close releases the block and
 * makes Flush, ZerosFrom and NoteRead do nothing. Close resets every field, so one object can be
 * opened again.
 */
#include "outside/basecore/memory_map.h"

#include <cstdint>
#include <utility>

#include "platform/kernel/file_mapping.h"
#include "platform/kernel/files.h"
#include "platform/last_error.h"

BOOL CMemoryMap::IsDamaged() const
{
    // FALSE when there is no view, including an empty file that Open holds without mapping.
    return m_data && IsViewDamaged(m_data);
}

std::int64_t CMemoryMap::ZerosFrom() const
{
    // Memory from CreateAnonymous belongs to no file that could be cut, so it reports -1 like an
    // unmapped object.
    if (m_private || !m_data) return -1;
    const SIZE_T at = ViewZerosFrom(m_data);
    return at == SIZE_T(-1) ? -1 : static_cast<std::int64_t>(at);
}

platform::WatchedView CMemoryMap::NoteRead(const char* name) const
{
    if (m_private || !m_data) return {};
    return platform::WatchedView(m_data, name);
}

CMemoryMap::~CMemoryMap()
{
    Close();
}

// The source ends with every field cleared, so its destructor's Close releases nothing.
CMemoryMap::CMemoryMap(CMemoryMap&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_file(std::exchange(other.m_file, nullptr)),
      m_writesBack(std::exchange(other.m_writesBack, false)),
      m_private(std::exchange(other.m_private, false)),
      m_watched(std::move(other.m_watched))
{
}

CMemoryMap& CMemoryMap::operator=(CMemoryMap&& other) noexcept
{
    // Without this check, Close would unmap the view before it is taken over from itself.
    if (this != &other) {
        Close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_file = std::exchange(other.m_file, nullptr);
        m_writesBack = std::exchange(other.m_writesBack, false);
        m_private = std::exchange(other.m_private, false);
        m_watched = std::move(other.m_watched);
    }
    return *this;
}

BOOL CMemoryMap::MapHandle(HANDLE file, std::uint64_t size, DWORD protect, DWORD access)
{
    // The 64-bit size is passed as high and low halves, e.g. 0x140000000 (5 GiB) gives high 1 and
    // low 0x40000000.
    HANDLE mapping = CreateFileMapping(file, nullptr, protect, static_cast<DWORD>(size >> 32),
                                       static_cast<DWORD>(size & 0xFFFFFFFFu), nullptr);
    if (!mapping) return FALSE;
    void* view = MapViewOfFile(mapping, access, 0, 0, 0);
    // Read before CloseHandle so that call cannot overwrite the mapping error.
    const DWORD error = GetLastError();
    CloseHandle(mapping);  // the view keeps what it needs
    if (!view) {
        SetLastError(error);
        return FALSE;
    }
    m_data = static_cast<BYTE*>(view);
    m_size = size;
    return TRUE;
}

BOOL CMemoryMap::Open(const char* path, Access access)
{
    Close();
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool write = access == kReadWrite;
    HANDLE file =
        CreateFile(path, GENERIC_READ | (write ? GENERIC_WRITE : 0), FILE_SHARE_READ | FILE_SHARE_WRITE,
                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFile signals failure with INVALID_HANDLE_VALUE, not null.
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        return FALSE;
    }
    m_file = file;
    m_writesBack = write;
    // A zero-length file is not mapped; the handle in m_file still makes IsOpen true.
    if (size.QuadPart == 0) return TRUE;
    // A read-only view is still writable in memory (copy on write), so callers that store
    // values through it never fault and never change the file.
    if (!MapHandle(file, static_cast<std::uint64_t>(size.QuadPart), write ? PAGE_READWRITE : PAGE_READONLY,
                   write ? FILE_MAP_WRITE : FILE_MAP_COPY)) {
        const DWORD error = GetLastError();
        // Close also closes m_file, which was stored before the mapping was tried.
        Close();
        SetLastError(error);
        return FALSE;
    }
    m_watched = platform::WatchedView(m_data, path);
    return TRUE;
}

BOOL CMemoryMap::MapFile(HANDLE file, std::uint64_t size)
{
    Close();
    // Size 0 means the file's current size, so an empty file fails because there would be nothing
    // to map.
    if (size == 0) {
        LARGE_INTEGER now{};
        if (!GetFileSizeEx(file, &now)) return FALSE;
        size = static_cast<std::uint64_t>(now.QuadPart);
        if (size == 0) {
            SetLastError(ERROR_FILE_INVALID);
            return FALSE;
        }
    }
    // The handle is not stored in m_file, so Close never closes it and Flush never calls
    // FlushFileBuffers on it.
    return MapHandle(file, size, PAGE_READWRITE, FILE_MAP_WRITE);
}

BOOL CMemoryMap::CreateAnonymous(std::uint64_t size)
{
    Close();
    if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // In a 32-bit build a 64-bit size can exceed what SIZE_T holds.
    if (size > SIZE_MAX) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    void* block = VirtualAlloc(nullptr, static_cast<SIZE_T>(size), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!block) return FALSE;
    m_data = static_cast<BYTE*>(block);
    m_size = size;
    m_private = true;
    return TRUE;
}

BOOL CMemoryMap::Flush()
{
    if (m_private) return TRUE;  // nothing to write back
    // Length 0 flushes the whole view; FlushFileBuffers waits for the disk only for a handle this
    // object opened kReadWrite.
    if (m_data && !FlushViewOfFile(m_data, 0)) return FALSE;
    if (m_file && m_writesBack && !FlushFileBuffers(m_file)) return FALSE;
    return TRUE;
}

void CMemoryMap::Close()
{
    m_watched.Release();  // while the view is still there to be asked
    if (m_data) {
        if (m_private)
            VirtualFree(m_data, 0, MEM_RELEASE);
        else
            UnmapViewOfFile(m_data);
    }
    if (m_file) CloseHandle(m_file);
    // Every field is reset so that IsOpen reads FALSE and the object can be opened again.
    m_private = false;
    m_data = nullptr;
    m_size = 0;
    m_file = nullptr;
    m_writesBack = false;
}
