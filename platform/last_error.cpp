/*
 * Keeps one last-error code per thread, turns POSIX errno values into such codes and gives a
 * message text for each code. SetLastError and GetLastError only store and read the calling
 * thread's own value. A code made by ErrorFromErrno and stored with SetLastError can later be
 * shown with ErrorText(GetLastError()).
 */
#include "platform/last_error.h"

#include <cerrno>
#include <string>

#include "platform/kernel/read_watch.h"

namespace {
// Being thread_local, each thread starts at ERROR_SUCCESS and sees only the codes it stored
// itself; a store on one thread never changes what GetLastError returns on another.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

// Overwrites without condition; nothing here resets the code after a success, so an earlier code
// stays until the next SetLastError on this thread.
void SetLastError(DWORD code)
{
    t_lastError = code;
}
DWORD GetLastError()
{
    return t_lastError;
}

// Several errno values share one code, so the mapping cannot be reversed: ENOSPC and EDQUOT both
// give ERROR_DISK_FULL (112), whose text is "There is not enough space on the disk."
DWORD ErrorFromErrno(int e)
{
    switch (e) {
        // Zero, which means no failure, maps to success rather than falling to the default.
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        // The limit of this process (EMFILE) and the limit of the whole system (ENFILE) on open
        // descriptors give the same code.
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_INVALID_NAME;
        case EFBIG:
            return ERROR_FILE_TOO_LARGE;
        case EBUSY:
            return ERROR_SHARING_VIOLATION;
        // EIO gives ERROR_WRITE_FAULT whether the failed call read or wrote; the registry maps an
        // unreadable settings file with a zero errno to EIO and so reports this code.
        case EIO:
            return ERROR_WRITE_FAULT;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        case ECANCELED:
            return ERROR_OPERATION_ABORTED;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        // A directory found where a file was expected is reported as denied access, the same code
        // as EACCES, EPERM and EROFS.
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        // Any errno not listed, EAGAIN for instance, becomes ERROR_INVALID_FUNCTION (1).
        default:
            return ERROR_INVALID_FUNCTION;
    }
}

// Returns a fixed text for each listed code, with no trailing line end; ERROR_SWAPERROR builds its
// text from this thread's state, and an unlisted code gets a numbered text.
CString ErrorText(DWORD code)
{
    switch (code) {
        case ERROR_SUCCESS:
            return "The operation completed successfully.";
        case ERROR_INVALID_FUNCTION:
            return "Incorrect function.";
        case ERROR_FILE_NOT_FOUND:
            return "The system cannot find the file specified.";
        case ERROR_PATH_NOT_FOUND:
            return "The system cannot find the path specified.";
        case ERROR_TOO_MANY_OPEN_FILES:
            return "The system cannot open the file.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_INVALID_HANDLE:
            return "The handle is invalid.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough storage is available to process this command.";
        case ERROR_BAD_FORMAT:
            return "An attempt was made to load a program with an incorrect format.";
        case ERROR_INVALID_DATA:
            return "The data is invalid.";
        case ERROR_OUTOFMEMORY:
            return "Not enough storage is available to complete this operation.";
        case ERROR_WRITE_FAULT:
            return "The system cannot write to the specified device.";
        case ERROR_READ_FAULT:
            return "The system cannot read from the specified device.";
        case ERROR_SHARING_VIOLATION:
            return "The process cannot access the file because it is being used by another process.";
        case ERROR_HANDLE_EOF:
            return "Reached the end of the file.";
        case ERROR_NOT_SUPPORTED:
            return "The request is not supported.";
        case ERROR_FILE_EXISTS:
            return "The file exists.";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
        case ERROR_DISK_FULL:
            return "There is not enough space on the disk.";
        case ERROR_INSUFFICIENT_BUFFER:
            return "The data area passed to a system call is too small.";
        case ERROR_INVALID_NAME:
            return "The filename, directory name, or volume label syntax is incorrect.";
        case ERROR_MOD_NOT_FOUND:
            return "The specified module could not be found.";
        case ERROR_PROC_NOT_FOUND:
            return "The specified procedure could not be found.";
        case ERROR_NEGATIVE_SEEK:
            return "An attempt was made to move the file pointer before the beginning of the file.";
        case ERROR_ALREADY_EXISTS:
            return "Cannot create a file when that file already exists.";
        case ERROR_FILE_TOO_LARGE:
            return "The file size exceeds the limit allowed and cannot be saved.";
        case ERROR_NO_MORE_ITEMS:
            return "No more data is available.";
        case ERROR_ARITHMETIC_OVERFLOW:
            return "Arithmetic result exceeded 32 bits.";
        case ERROR_OPERATION_ABORTED:
            return "The I/O operation has been aborted.";
        case ERROR_SWAPERROR: {
            // The work on this thread knows which of its files it was.
            bool changed = false;
            // The file name and the changed flag come from platform::CutReadFile and are handed to
            // ReadCutError, whose what() becomes the returned text.
            const std::string file = platform::CutReadFile(&changed);
            // With no file name on record for this thread, the generic text is returned instead.
            if (file.empty()) return "Error performing inpage operation.";
            return platform::ReadCutError(file, changed).what();
        }
        case ERROR_CANCELLED:
            return "The operation was canceled by the user.";
        case ERROR_DLL_INIT_FAILED:
            return "A dynamic link library (DLL) initialization routine failed.";
        case ERROR_FILE_INVALID:
            return "The volume for a file has been externally altered so that the opened file is no longer "
                   "valid.";
        case ERROR_BADDB:
            return "The configuration registry database is corrupt.";
        case ERROR_FILE_CORRUPT:
            return "The file or directory is corrupted and unreadable.";
        case ERROR_INVALID_WINDOW_HANDLE:
            return "Invalid window handle.";
        case ERROR_NOT_FOUND:
            return "Element not found.";
        case ERROR_TIMEOUT:
            return "This operation returned because the timeout period expired.";
        case ERROR_NOT_SAME_DEVICE:
            return "The system cannot move the file to a different disk drive.";
        case ERROR_NO_MORE_FILES:
            return "There are no more files.";
        case ERROR_DIR_NOT_EMPTY:
            return "The directory is not empty.";
        case ERROR_BAD_PATHNAME:
            return "The specified path is invalid.";
        case ERROR_BAD_EXE_FORMAT:
            return "The module is not a valid application.";
        case ERROR_MORE_DATA:
            return "More data is available.";
        case ERROR_DIRECTORY:
            return "The directory name is invalid.";
        case ERROR_INVALID_ADDRESS:
            return "Attempt to access invalid address.";
        case ERROR_CANT_READ:
            return "The configuration registry key could not be read.";
        case ERROR_KEY_DELETED:
            return "Illegal operation attempted on a registry key that has been marked for deletion.";
        // For example, ErrorText(4242) gives "Unknown error 4242."; the cast makes the value match
        // the %u format as an unsigned, whatever the width of DWORD.
        default: {
            CString text;
            text.Format("Unknown error %u.", static_cast<unsigned>(code));
            return text;
        }
    }
}
