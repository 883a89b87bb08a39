/*
 * Opens a file and then checks, through the handle just obtained, that it is neither a link nor a
 * folder. On each failure the text goes to error and the code is set again as the last step, so
 * callers can read GetLastError() right after the return.
 */
#include "platform/win32/regular_file_win32.h"

namespace qb::platform::win32 {

UniqueHandle OpenRegularFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                             std::string& error) {
    // FILE_READ_ATTRIBUTES is added so that the attribute query works even for a write-only
    // caller. Backup semantics let a folder open, so it gets its own refusal below.
    UniqueHandle file(CreateFileW(Widen(path).c_str(), access | FILE_READ_ATTRIBUTES, share, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr));
    if (!file.valid()) {
        const DWORD code = GetLastError();
        error = path + ": " + ErrorText(code);
        SetLastError(code);  // for callers that tell a missing file apart
        return UniqueHandle();
    }
    // Judged through the handle just opened, not by name again.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) {
        const DWORD code = GetLastError();
        error = path + ": " + ErrorText(code);
        // Closing the handle may change the last error, so close first and set the code after.
        file.reset();
        SetLastError(code);
        return UniqueHandle();
    }
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        error = path + ": não é um arquivo comum";
        // A junction carries both attributes; the link test comes first, so it reports
        // kLinkRefused.
        const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        file.reset();
        SetLastError(link ? kLinkRefused : ERROR_DIRECTORY);
        return UniqueHandle();
    }
    return file;
}

}  // namespace qb::platform::win32
