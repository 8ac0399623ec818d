#pragma once

// Memory-mapped files over mmap. Sizes and offsets are 64-bit (given as high and low
// 32-bit halves, as the system's calls take them). A view may start at any offset; the
// page alignment mmap needs is handled here.

#include <cstddef>

#include "platform/kernel/file_stamp.h"
#include "platform/kernel/handles.h"
#include "platform/types.h"

using SIZE_T = std::size_t;

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;

constexpr DWORD FILE_MAP_COPY = 0x1;
constexpr DWORD FILE_MAP_WRITE = 0x2;
constexpr DWORD FILE_MAP_READ = 0x4;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;

/// A mapping of `file` (or, with INVALID_HANDLE_VALUE, of fresh zeroed memory) of the given
/// size; size 0 means the file's size. PAGE_READWRITE grows a shorter file to the size.
/// An empty file with size 0 fails with ERROR_FILE_INVALID. The mapping stays usable after
/// the file handle is closed, and views stay valid after the mapping handle is closed.
PLATFORM_API HANDLE CreateFileMapping(HANDLE file, void* security, DWORD protect, DWORD maximumSizeHigh,
                                      DWORD maximumSizeLow, LPCSTR name);
inline HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD maximumSizeHigh,
                                 DWORD maximumSizeLow, LPCSTR name)
{
    return CreateFileMapping(file, security, protect, maximumSizeHigh, maximumSizeLow, name);
}
/// Maps `bytes` of the mapping from the offset (0: up to its end). FILE_MAP_READ views
/// read, FILE_MAP_WRITE (or FILE_MAP_ALL_ACCESS) views of a PAGE_READWRITE mapping write
/// through to the file, FILE_MAP_COPY views are private copy-on-write pages the file never sees.
PLATFORM_API LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                                  SIZE_T bytes);
/// TRUE when another process cut the file of a view (by the address MapViewOfFile returned)
/// short: where the system would raise an in-page error, the lost pages read as zeros and the
/// view is marked; a file that no longer holds the whole view is damaged too, even when no
/// page was lost (the bytes past a new end within the last page read as zeros without a
/// fault). Once damaged, a view stays so. Readers call it after a read, so that they report
/// the file as damaged instead of the program being killed or the zeros taken for data.
/// A view keeps its mapping's file open until it is unmapped (the file handle's own descriptor:
/// a mapping adds none). MapViewOfFile fails with ERROR_TOO_MANY_OPEN_FILES when no more views
/// can be watched, and when views and VirtualAlloc blocks would come within a reserve of the
/// system's map count (vm.max_map_count), which the rest of the program needs.
PLATFORM_API BOOL IsViewDamaged(LPCVOID base);
/// IsViewDamaged, with the stamp of the view's file as it is now, from the same look at it,
/// in `now`: what a piece of work compares with the stamp it took when it first read the view,
/// so that a file rewritten in place, or cut and at once grown back, shows as changed though
/// no page was lost. `now` is left not known for a view already found damaged, for a view the
/// process writes through (its own writes change the file) and for other addresses.
PLATFORM_API BOOL IsViewDamaged(LPCVOID base, platform::FileStamp* now);
/// The stamp of a view's file as it was when the view was mapped; not known as for IsViewDamaged.
PLATFORM_API platform::FileStamp ViewMappedStamp(LPCVOID base);
/// Where the zero pages put in the place of a view's lost pages begin, as an offset from the
/// address MapViewOfFile returned; (SIZE_T)-1 when none were put there. They read zeros for as
/// long as the view lives, even once the file holds those bytes again.
PLATFORM_API SIZE_T ViewZerosFrom(LPCVOID base);
/// Installs, once for the process, the bus-error handler that keeps views of files cut short
/// readable (MapViewOfFile does it at the first view of a file). It passes every other bus
/// error on to the handler it found. A part of the program that installs a handler of its
/// own for SIGBUS calls this first, hands view faults to RecoverCutFileView, and puts back
/// what it found only while its own handler is still the one installed.
PLATFORM_API void GuardFileViews();
/// For a SIGBUS handler installed over the views' own; async-signal-safe. When `address` lies
/// in a view of a file, puts zero pages in the place of the rest of the view (of the whole
/// view, when the system has no mapping to spare for the split), marks the view damaged and
/// returns TRUE: the handler returns and the read goes on. FALSE otherwise.
PLATFORM_API BOOL RecoverCutFileView(const void* address);
/// Unmaps a view by the address MapViewOfFile returned.
PLATFORM_API BOOL UnmapViewOfFile(LPCVOID base);
/// Starts writing the changed pages of a range of a view to the file without waiting
/// (0 bytes: to the end of the view). FlushFileBuffers on the file waits for the disk.
PLATFORM_API BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes);

constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_RELEASE = 0x8000;

/// Fresh zeroed memory of the process's own (no file, no sharing): `size` bytes, committed
/// (MEM_COMMIT | MEM_RESERVE) and PAGE_READWRITE, at an address of the system's choosing
/// (`address` null). Large blocks are given huge pages where the system has them, so that
/// filling them from many threads costs a fraction of the page faults. Null on failure;
/// ERROR_NOT_ENOUGH_MEMORY when the block would come within the map count's reserve (see
/// IsViewDamaged).
PLATFORM_API LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
/// Releases (MEM_RELEASE, size 0) a block VirtualAlloc returned.
PLATFORM_API BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);
