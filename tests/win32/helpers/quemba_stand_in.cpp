// Test helper built as QuembaBalanca.exe, with the program's version resource.
//   wait                 idles up to one minute (an "older copy")
//   kill-others          ends every other copy the way the start-up does, exits 7
//   print-dir <file>     writes TUtil::GetBalancaDir() to the file (UTF-8)
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/startup_steps.h"
#include "app/util.h"
#include "platform/platform.h"

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"wait";
    if (mode == L"wait") {
        Sleep(60000);
        return 3;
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
    return 2;
}
