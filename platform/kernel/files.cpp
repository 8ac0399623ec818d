/*
 * Implements Win32-style file calls over POSIX descriptors. CreateFile opens or creates a regular
 * file, checks it against the descriptor reserve and registers a FileObject as a handle. ReadFile,
 * WriteFile and the pointer, size, time and flush calls look that handle up. Failures set the last
 * error, mostly from errno through PathError, which tells a missing folder from a missing file.
 * Copies and cross-device moves go through AtomicFile and renames through RenameInto, while the
 * temp, folder and command-line helpers follow the system's buffer-length and numbering rules.
 */
#include "platform/kernel/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/descriptor_reserve.h"
#include "platform/kernel/file_object.h"
#include "platform/last_error.h"

namespace platform {

// The object owns its descriptor and closes it here; a negative m_fd means there is nothing to
// close.
FileObject::~FileObject()
{
    if (m_fd >= 0) ::close(m_fd);
}

namespace {

// Returns the text before the last slash: "x/y/z" gives "x/y", "/a" gives "/", and a name without
// a slash gives ".".
std::string ParentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// stat follows links, so a link to a folder counts as a directory.
bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat, so a symbolic link counts as present even when what it points at is gone.
bool Exists(const char* path)
{
    struct stat st {};
    return ::lstat(path, &st) == 0;
}

// Sets the last error and returns false, so each failing path can end in one statement; BOOL
// callers pass it on as FALSE.
bool Fail(DWORD code)
{
    ::SetLastError(code);
    return false;
}

}  // namespace

// An ENOENT counts as a missing folder when the path's parent is not a directory. "/no/such/file"
// gives ERROR_PATH_NOT_FOUND, while "/tmp/missing" with /tmp present goes through ErrorFromErrno,
// as every other code does.
DWORD PathError(int e, const char* path)
{
    if (e == ENOENT && path && !IsDirectory(ParentOf(path))) return ERROR_PATH_NOT_FOUND;
    return ErrorFromErrno(e);
}

namespace {

FILETIME ToFileTime(const timespec& t)
{
    // 100-ns intervals between 1601-01-01 and 1970-01-01.
    constexpr std::int64_t kEpochOffset = 116444736000000000LL;
    // Seconds become 100-ns ticks and nanoseconds are cut down to whole ticks: tv_sec 1 with
    // tv_nsec 250 gives the offset plus 10000000 plus 2.
    const std::int64_t value =
        kEpochOffset + static_cast<std::int64_t>(t.tv_sec) * 10000000LL + t.tv_nsec / 100;
    const auto bits = static_cast<std::uint64_t>(value);
    // Split into its low and high 32-bit halves, in the order FILETIME's first two members take
    // here.
    return FILETIME{static_cast<DWORD>(bits & 0xFFFFFFFFu), static_cast<DWORD>(bits >> 32)};
}

// Writes the whole buffer, retrying short writes and interruptions.
bool WriteAll(int fd, const char* data, std::size_t size, std::size_t* written)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // On failure `written` tells how much reached the descriptor before the error, and
            // errno still holds the failing write's code.
            if (written) *written = done;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written) *written = done;
    return true;
}

// Puts `from` in place of `to` in one step; with `replace` false an existing `to` is kept
// and the call fails with ERROR_ALREADY_EXISTS.
bool RenameInto(const char* from, const char* to, bool replace)
{
    if (replace) {
        if (::rename(from, to) == 0) return true;
        return Fail(PathError(errno, to));
    }
    // link() refuses an existing target, which makes "no replace" race-free on one file system.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return true;
    }
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK) {
        // File systems without hard links (and folders): check, then rename.
        if (Exists(to)) return Fail(ERROR_ALREADY_EXISTS);
        if (::rename(from, to) == 0) return true;
    }
    return Fail(PathError(errno, to));
}

}  // namespace
}  // namespace platform

using platform::Fail;
using platform::FileObject;
using platform::PathError;

// Share mode, security and the template handle are not used.
HANDLE CreateFile(LPCSTR name, DWORD access, DWORD, void*, DWORD disposition, DWORD flagsAndAttributes,
                  HANDLE)
{
    if (!name || !*name) {
        SetLastError(name ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // GENERIC_ALL grants both reading and writing; with neither flag the file is opened read-only.
    const bool canRead = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool canWrite = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    // Opened without blocking: a named pipe or a device where a file is expected must not
    // hold the caller until someone writes to it; it is refused below.
    int flags = O_CLOEXEC | O_NONBLOCK | (canWrite ? (canRead ? O_RDWR : O_WRONLY) : O_RDONLY);
    // The read-only attribute makes a new file 0444; the process umask still applies on top of
    // either mode.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    bool existed = false;
    int fd = -1;
    switch (disposition) {
        case CREATE_NEW:
            fd = ::open(name, flags | O_CREAT | O_EXCL, mode);
            break;
        case CREATE_ALWAYS:
        case OPEN_ALWAYS:
            // Trying O_EXCL first tells whether this call made the file. On EEXIST the existing
            // file is opened plainly and `existed` is set, which later decides the emptying, the
            // ERROR_ALREADY_EXISTS answer and whether a refusal removes the file.
            fd = ::open(name, flags | O_CREAT | O_EXCL, mode);
            if (fd < 0 && errno == EEXIST) {
                existed = true;
                fd = ::open(name, flags);
            }
            break;
        case OPEN_EXISTING:
            fd = ::open(name, flags);
            break;
        case TRUNCATE_EXISTING:
            // Emptying needs write access, so a reading handle with TRUNCATE_EXISTING is refused
            // before anything is opened.
            if (!canWrite) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
            }
            fd = ::open(name, flags);
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    if (fd < 0) {
        // Only CREATE_NEW can end here with EEXIST, which is reported as ERROR_FILE_EXISTS.
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : PathError(errno, name));
        return INVALID_HANDLE_VALUE;
    }
    if (platform::KeepOutOfReserve(fd) < 0) {
        // What the toolkit, the settings writer and saves need is not given to one more file;
        // a file made by this call goes with the refusal.
        if (disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING && !existed) ::unlink(name);
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    // Only regular files (and folders, when asked for) are files here: a pipe, socket or
    // device is refused as a folder is.
    struct stat st {};
    // If fstat fails, st stays zeroed, so S_ISREG is false and the file is refused with
    // ERROR_ACCESS_DENIED.
    const bool isFolder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (!S_ISREG(st.st_mode) && !(isFolder && (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS))) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Emptied only once the file is kept, so that a refusal never loses what it held.
    // CREATE_ALWAYS empties it even for a reading handle.
    if ((disposition == CREATE_ALWAYS && existed) || disposition == TRUNCATE_EXISTING) {
        // A writing handle is cut through its own descriptor. A reading one opens a short-lived
        // writer with O_TRUNC, which fails when the process may not write the file.
        int emptied = canWrite ? ::ftruncate(fd, 0) : -1;
        if (!canWrite) {
            const int writer = ::open(name, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
            emptied = writer < 0 ? -1 : ::close(writer);
        }
        if (emptied != 0) {
            // errno is saved before close can change it.
            const int e = errno;
            ::close(fd);
            SetLastError(PathError(e, name));
            return INVALID_HANDLE_VALUE;
        }
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Blocking was turned back on just above, so reads and writes on the handle wait as ordinary
    // file calls do. The FileObject takes the descriptor with its access rights and closes it when
    // destroyed.
    HANDLE handle = platform::RegisterHandle(std::make_shared<FileObject>(fd, name, canRead, canWrite));
    // Success also sets the last error: ERROR_ALREADY_EXISTS tells an OPEN_ALWAYS or CREATE_ALWAYS
    // caller that the file was already there.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, LPOVERLAPPED overlapped)
{
    // *read is zeroed first so that it is defined on every failure path.
    if (read) *read = 0;
    auto object = platform::LookupHandle<FileObject>(file);
    if (!object) return FALSE;
    // Overlapped I/O is not offered, and a null buffer is allowed only for a zero-byte read.
    if (overlapped || (!buffer && toRead > 0)) return Fail(ERROR_INVALID_PARAMETER);
    if (!object->CanRead()) return Fail(ERROR_ACCESS_DENIED);
    auto* out = static_cast<char*>(buffer);
    DWORD done = 0;
    // The loop runs until toRead bytes are in or read returns 0 at end of file, so a short count
    // means the file ended. Asking for 100 bytes at 40 bytes before the end returns TRUE with 40.
    while (done < toRead) {
        const ssize_t n = ::read(object->Fd(), out + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (read) *read = done;
            // A folder opened with backup semantics fails with EISDIR, which is answered as
            // ERROR_INVALID_FUNCTION; on any error *read holds what arrived before it.
            return Fail(errno == EISDIR ? ERROR_INVALID_FUNCTION : ErrorFromErrno(errno));
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, LPOVERLAPPED overlapped)
{
    if (written) *written = 0;
    auto object = platform::LookupHandle<FileObject>(file);
    if (!object) return FALSE;
    if (overlapped || (!buffer && toWrite > 0)) return Fail(ERROR_INVALID_PARAMETER);
    if (!object->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
    std::size_t done = 0;
    // WriteAll retries short and interrupted writes, so success means all toWrite bytes went out;
    // on failure the failing write's errno gives the error.
    const bool ok = platform::WriteAll(object->Fd(), static_cast<const char*>(buffer), toWrite, &done);
    if (written) *written = static_cast<DWORD>(done);
    return ok ? TRUE : Fail(ErrorFromErrno(errno));
}

namespace {
// Moves the pointer unless the new position exceeds `limit` (the caller's answer cannot hold it).
bool SeekFile(HANDLE file, std::int64_t distance, DWORD method, std::int64_t* position,
              std::int64_t limit = INT64_MAX)
{
    // The base is 0, the current pointer or the file's size, by method. Each failure leaves the
    // pointer where it was, as the lseek that moves it comes last.
    auto object = platform::LookupHandle<FileObject>(file);
    if (!object) return false;
    std::int64_t base;
    switch (method) {
        case FILE_BEGIN:
            base = 0;
            break;
        case FILE_CURRENT:
            base = ::lseek(object->Fd(), 0, SEEK_CUR);
            break;
        case FILE_END: {
            struct stat st {};
            base = ::fstat(object->Fd(), &st) == 0 ? st.st_size : -1;
            break;
        }
        default:
            return Fail(ERROR_INVALID_PARAMETER);
    }
    if (base < 0) return Fail(ErrorFromErrno(errno));
    // Both checks run before the addition, so the sum cannot overflow. Base 10 with distance -20
    // fails with ERROR_NEGATIVE_SEEK, while a sum past INT64_MAX fails with
    // ERROR_INVALID_PARAMETER.
    if ((distance < 0 && base + distance < 0) || (distance > 0 && base > INT64_MAX - distance))
        return Fail(distance < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    // With SetFilePointer's limit of 0xFFFFFFFE, a FILE_END seek without a high part on a
    // 0x100000000-byte file is refused.
    if (base + distance > limit) return Fail(ERROR_INVALID_PARAMETER);
    const off_t result = ::lseek(object->Fd(), static_cast<off_t>(base + distance), SEEK_SET);
    if (result < 0) return Fail(ErrorFromErrno(errno));
    *position = result;
    return true;
}
}  // namespace

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method)
{
    // With a high part the two halves form one signed 64-bit distance: high 1 and low 0xFFFFFFFF
    // give 0x1FFFFFFFF, and high -1 with low -5 gives -5. Without a high part the 32-bit distance
    // is sign-extended.
    const std::int64_t move =
        distanceHigh ? static_cast<std::int64_t>(
                           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
                           static_cast<std::uint32_t>(distance))
                     : distance;
    std::int64_t position = 0;
    // Without a high part the new position must fit the 32-bit answer, else nothing moves.
    if (!SeekFile(file, move, method, &position, distanceHigh ? INT64_MAX : 0xFFFFFFFELL))
        return INVALID_SET_FILE_POINTER;
    // The new position is split back, with the high half written to *distanceHigh and the low half
    // returned.
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    // The last error is cleared on success, so a low half equal to INVALID_SET_FILE_POINTER can be
    // told apart from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPointer, DWORD method)
{
    std::int64_t position = 0;
    // No limit is passed, as the 64-bit answer holds any position.
    if (!SeekFile(file, distance.QuadPart, method, &position)) return FALSE;
    if (newPointer) newPointer->QuadPart = position;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    auto object = platform::LookupHandle<FileObject>(file);
    if (!object) return FALSE;
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    struct stat st {};
    if (::fstat(object->Fd(), &st) != 0) return Fail(ErrorFromErrno(errno));
    size->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
    // Without sizeHigh the upper half is dropped: a 0x100000010-byte file answers 0x10.
    const auto bits = static_cast<std::uint64_t>(size.QuadPart);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(bits >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(bits & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE file)
{
    auto object = platform::LookupHandle<FileObject>(file);
    if (!object) return FALSE;
    if (!object->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
    // The file is cut or grown to the current pointer, and ftruncate leaves the pointer itself
    // where it was.
    const off_t position = ::lseek(object->Fd(), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(object->Fd(), position) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    auto object = platform::LookupHandle<FileObject>(file);
    if (!object) return FALSE;
    // EINVAL means the descriptor's object cannot be synced, and that counts as success.
    if (::fsync(object->Fd()) != 0 && errno != EINVAL) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite)
{
    auto object = platform::LookupHandle<FileObject>(file);
    if (!object) return FALSE;
    struct statx sx {};
    // statx on the descriptor itself (an empty path with AT_EMPTY_PATH) asks for the birth time
    // along with the basic times.
    if (::statx(object->Fd(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return Fail(ErrorFromErrno(errno));
    auto toTimespec = [](const statx_timestamp& t) {
        return timespec{t.tv_sec, static_cast<long>(t.tv_nsec)};
    };
    if (creation)
        // File systems that keep no birth time give the last change instead.
        *creation =
            platform::ToFileTime(toTimespec((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime));
    if (lastAccess) *lastAccess = platform::ToFileTime(toTimespec(sx.stx_atime));
    if (lastWrite) *lastWrite = platform::ToFileTime(toTimespec(sx.stx_mtime));
    return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    // Each FILETIME's halves are joined into one unsigned 64-bit count, so the high halves decide
    // first.
    const auto va = (static_cast<std::uint64_t>(a->dwHighDateTime) << 32) | a->dwLowDateTime;
    const auto vb = (static_cast<std::uint64_t>(b->dwHighDateTime) << 32) | b->dwLowDateTime;
    return va < vb ? -1 : (va > vb ? 1 : 0);
}

BOOL CopyFile(LPCSTR existing, LPCSTR target, BOOL failIfExists)
{
    if (!existing || !target) return Fail(ERROR_INVALID_PARAMETER);
    // The early check answers ERROR_FILE_EXISTS before any copy is made, and Commit is told to
    // replace only when failIfExists is FALSE.
    if (failIfExists && platform::Exists(target)) return Fail(ERROR_FILE_EXISTS);
    platform::AtomicFile copy;
    return copy.CreateCopyOf(target, existing, TRUE) && copy.Commit(!failIfExists);
}

BOOL MoveFileEx(LPCSTR existing, LPCSTR target, DWORD flags)
{
    if (!existing || !target) return Fail(ERROR_INVALID_PARAMETER);
    struct stat st {};
    // The source is checked with lstat first, so a missing source is reported against its own
    // path, and its mode tells whether it is a folder.
    if (::lstat(existing, &st) != 0) return Fail(PathError(errno, existing));
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    if (platform::RenameInto(existing, target, replace)) {
        // sync() flushes every file system, not just the one holding the two names.
        if (flags & MOVEFILE_WRITE_THROUGH) ::sync();
        return TRUE;
    }
    // Only a rename that failed with ERROR_NOT_SAME_DEVICE goes on to copying, and a folder is
    // never copied.
    if (GetLastError() != ERROR_NOT_SAME_DEVICE) return FALSE;
    if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(st.st_mode)) return FALSE;
    // Another file system: a complete copy goes in place of the target first, and only
    // then is the original removed, so a failure never loses the data.
    if (!replace && platform::Exists(target)) return Fail(ERROR_ALREADY_EXISTS);
    platform::AtomicFile copy;
    if (!copy.CreateCopyOf(target, existing, TRUE)) return FALSE;
    if (!copy.Commit(replace))
        return Fail(GetLastError() == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : GetLastError());
    if (::unlink(existing) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL MoveFile(LPCSTR existing, LPCSTR target)
{
    // A plain move may copy across file systems but never replaces a target.
    return MoveFileEx(existing, target, MOVEFILE_COPY_ALLOWED);
}

BOOL DeleteFile(LPCSTR name)
{
    if (!name) return Fail(ERROR_INVALID_PARAMETER);
    if (::unlink(name) != 0) return Fail(PathError(errno, name));
    return TRUE;
}

DWORD GetFileAttributes(LPCSTR name)
{
    struct stat st {};
    if (!name || ::stat(name, &st) != 0) {
        SetLastError(name ? PathError(errno, name) : ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means no write bit for owner, group or others; a file with neither attribute
    // answers FILE_ATTRIBUTE_NORMAL.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectory(LPCSTR name, void*)
{
    if (!name) return Fail(ERROR_INVALID_PARAMETER);
    // The new folder asks for 0777, which the umask narrows; mkdir's ENOENT means a missing parent
    // and maps straight to ERROR_PATH_NOT_FOUND.
    if (::mkdir(name, 0777) != 0) return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return TRUE;
}

BOOL RemoveDirectory(LPCSTR name)
{
    if (!name) return Fail(ERROR_INVALID_PARAMETER);
    // ENOTDIR, where the name or a part of its path is not a folder, answers ERROR_DIRECTORY.
    if (::rmdir(name) != 0) return Fail(errno == ENOTDIR ? ERROR_DIRECTORY : PathError(errno, name));
    return TRUE;
}

namespace {
// Copies `text` into a caller's buffer with the system's length protocol.
DWORD CopyOut(const std::string& text, DWORD bufferLength, LPSTR buffer)
{
    // The length counts the terminator. "/tmp/" (5 characters) into a 6-byte buffer copies 6 bytes
    // and returns 5, while a 5-byte buffer or none gets nothing and a return of 6, the size
    // needed.
    if (!buffer || bufferLength <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}
}  // namespace

DWORD GetTempPath(DWORD bufferLength, LPSTR buffer)
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string path = (tmp && *tmp) ? tmp : "/tmp";
    if (path.back() != '/') path += '/';
    return CopyOut(path, bufferLength, buffer);
}

namespace {
UINT FailZero(DWORD code)
{
    SetLastError(code);
    return 0;
}
}  // namespace

UINT GetTempFileName(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR tempFileName)
{
    if (!folder || !tempFileName) return FailZero(ERROR_INVALID_PARAMETER);
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    // At most three characters of the prefix are used.
    base += std::string(prefix ? prefix : "").substr(0, 3);
    auto nameFor = [&](UINT number) {
        char hex[16];
        // Only the low 16 bits name the file, in hex: 0x12345 becomes "2345.tmp".
        std::snprintf(hex, sizeof hex, "%X.tmp", number & 0xFFFFu);
        return base + hex;
    };
    // With `unique` given, only the name is built: no file is made and none is checked.
    if (unique != 0) {
        const std::string name = nameFor(unique);
        if (name.size() >= MAX_PATH) return FailZero(ERROR_INVALID_NAME);
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return unique & 0xFFFFu;
    }
    // The counter is seeded once per process from its id and the clock, so processes tend to start
    // at different numbers; fetch_add keeps threads from taking the same one.
    static std::atomic<UINT> counter{static_cast<UINT>(::getpid()) * 7919u +
                                     static_cast<UINT>(std::time(nullptr))};
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        // A number whose low 16 bits are 0 becomes 1, as 0 is the failure answer. The 0x10000
        // tries cover every 16-bit value before the call gives up with ERROR_FILE_EXISTS.
        const UINT number = (counter.fetch_add(1) & 0xFFFFu) ?: 1u;
        const std::string name = nameFor(number);
        if (name.size() >= MAX_PATH) return FailZero(ERROR_INVALID_NAME);
        // O_EXCL makes the claim atomic, and the empty file is left in place so the name stays
        // taken.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(tempFileName, name.c_str(), name.size() + 1);
            return number;
        }
        if (errno != EEXIST) return FailZero(PathError(errno, name.c_str()));
    }
    return FailZero(ERROR_FILE_EXISTS);
}

DWORD GetCurrentDirectory(DWORD bufferLength, LPSTR buffer)
{
    std::vector<char> path(4096);
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles from 4096
    // until the path fits.
    while (!::getcwd(path.data(), path.size())) {
        if (errno != ERANGE) {
            SetLastError(ErrorFromErrno(errno));
            return 0;
        }
        path.resize(path.size() * 2);
    }
    return CopyOut(path.data(), bufferLength, buffer);
}

BOOL SetCurrentDirectory(LPCSTR path)
{
    if (!path) return Fail(ERROR_INVALID_PARAMETER);
    if (::chdir(path) != 0) return Fail(errno == ENOTDIR ? ERROR_DIRECTORY : PathError(errno, path));
    return TRUE;
}

LPSTR GetCommandLine()
{
    static std::once_flag once;
    static std::string line;
    // /proc/self/cmdline holds the arguments, each ended by a NUL. The line is built once and kept
    // static, so the returned pointer stays valid for the life of the process.
    std::call_once(once, [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string argument;
        bool first = true;
        auto add = [&] {
            if (!first) line += ' ';
            first = false;
            // An argument holding a space or tab but no double quote is wrapped in quotes, so a
            // and b c become a "b c"; one that already holds a quote is left as it is.
            const bool quote =
                argument.find_first_of(" \t") != std::string::npos && argument.find('"') == std::string::npos;
            line += quote ? '"' + argument + '"' : argument;
        };
        char ch;
        while (in.get(ch)) {
            if (ch == '\0') {
                add();
                argument.clear();
            } else {
                argument += ch;
            }
        }
        // A last argument without a closing NUL is still added.
        if (!argument.empty()) add();
    });
    return line.data();
}
