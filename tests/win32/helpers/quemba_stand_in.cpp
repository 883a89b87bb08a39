// Test helper built as QuembaBalanca.exe, with the program's version resource.
//   wait                 idles up to one minute (an "older copy")
//   watch                idles up to one minute unless asked to end, then
//                        exits 5 (an older copy that ends the orderly way)
//   kill-others          ends every other copy the way the start-up does, exits 7
//   print-dir <file>     writes TUtil::GetBalancaDir() to the file (UTF-8)
//   /silent...           (started as an installer) writes its arguments, one
//                        a line in UTF-8, to args.txt beside itself
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/startup_steps.h"
#include "app/util.h"
#include "platform/end_request.h"
#include "platform/processes.h"

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"wait";
    if (mode == L"wait") {
        Sleep(60000);
        return 3;
    }
    if (mode == L"watch") {
        HANDLE asked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        qb::platform::EndRequestWatcher watcher([asked] { SetEvent(asked); });
        return WaitForSingleObject(asked, 60000) == WAIT_OBJECT_0 ? 5 : 3;
    }
    if (mode == L"kill-others") {
        qb::KillTask(qb::platform::InstanceExecutableName(), qb::platform::CurrentProcessId());
        return 7;  // still alive: the copy spared itself
    }
    if (mode == L"print-dir" && argc > 2) {
        FILE* out = _wfopen(argv[2], L"wb");
        if (out == nullptr) return 4;
        const std::string dir = qb::TUtil::GetBalancaDir();
        std::fwrite(dir.data(), 1, dir.size(), out);
        std::fclose(out);
        return 0;
    }
    if (mode.rfind(L"/silent", 0) == 0) {
        std::wstring exe(MAX_PATH * 4, L'\0');
        exe.resize(GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())));
        const std::wstring out = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"args.tmp";
        FILE* file = _wfopen(out.c_str(), L"wb");
        if (file == nullptr) return 4;
        for (int i = 1; i < argc; ++i) {
            const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
            std::string line(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, line.data(), n, nullptr, nullptr);
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), file);
        }
        std::fclose(file);
        // Appears whole, for the test polling for it.
        MoveFileW(out.c_str(), (out.substr(0, out.size() - 3) + L"txt").c_str());
        return 0;
    }
    return 2;
}
