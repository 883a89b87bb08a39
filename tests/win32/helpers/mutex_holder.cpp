// Test helper: creates a named kernel object the way an outside program would
// and keeps it until it is terminated (at most one minute).
//   qb_mutex_holder <mutex|mutex-restricted|event> <object name> <ready event name>
#include <windows.h>
#include <sddl.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const std::wstring kind = argv[1];
    HANDLE object = nullptr;
    if (kind == L"mutex") {
        object = CreateMutexW(nullptr, TRUE, argv[2]);
    } else if (kind == L"mutex-restricted") {
        // Everyone may wait on it, nobody may take full control.
        PSECURITY_DESCRIPTOR sd = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;0x00100000;;;WD)", SDDL_REVISION_1, &sd,
                                                                  nullptr)) {
            return 3;
        }
        SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
        object = CreateMutexW(&sa, TRUE, argv[2]);
        LocalFree(sd);
    } else if (kind == L"event") {
        object = CreateEventW(nullptr, TRUE, FALSE, argv[2]);
    } else {
        return 2;
    }
    if (object == nullptr) return 4;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (ready == nullptr) return 5;
    SetEvent(ready);
    CloseHandle(ready);
    Sleep(60000);
    return 0;
}
