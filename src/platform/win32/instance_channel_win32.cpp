// The instance channel as a named pipe in message mode. The pipe's access
// list admits this user and the system only, remote clients are refused, and
// the first instance is created with FILE_FLAG_FIRST_PIPE_INSTANCE, so a pipe
// of that name made before ours is noticed. A start hands its argument over
// only to a server process of its own user.
#include <windows.h>
#include <sddl.h>

#include <memory>
#include <thread>

#include "platform/instance_channel.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {
namespace {

// How long one end waits for the other.
constexpr DWORD kPeerPatienceMs = 5000;
constexpr char kReceived[] = "ok\n";

// This process's user, as a SID of its own (LocalFree'd); null when unknown.
struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};
using LocalSid = std::unique_ptr<void, LocalFreer>;

std::unique_ptr<BYTE[]> TokenUserOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return nullptr;
    win32::UniqueHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return nullptr;
    auto buffer = std::make_unique<BYTE[]>(size);
    if (!GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) return nullptr;
    return buffer;
}

PSID SidOf(const std::unique_ptr<BYTE[]>& tokenUser) {
    return tokenUser ? reinterpret_cast<TOKEN_USER*>(tokenUser.get())->User.Sid : nullptr;
}

std::wstring SidText(PSID sid) {
    LPWSTR text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return L"";
    std::wstring result(text);
    LocalFree(text);
    return result;
}

// Per user: the name carries the user's SID.
std::wstring PipeName(const std::string& name, const std::wstring& sid) {
    return L"\\\\.\\pipe\\" + win32::Widen(name) + L"." + sid;
}

bool ProcessIsThisUser(DWORD pid, PSID ours) {
    win32::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.valid()) return false;
    const auto theirs = TokenUserOf(process.get());
    return SidOf(theirs) != nullptr && EqualSid(SidOf(theirs), ours);
}

// Finishes an overlapped call within the wait, or cancels it.
bool Await(HANDLE pipe, OVERLAPPED& ov, BOOL started, DWORD& bytes, HANDLE stop = nullptr) {
    if (!started && GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA) return false;
    const HANDLE events[] = {ov.hEvent, stop};
    const DWORD r = WaitForMultipleObjects(stop ? 2 : 1, events, FALSE, stop ? INFINITE : kPeerPatienceMs);
    if (r != WAIT_OBJECT_0) {
        CancelIo(pipe);
        GetOverlappedResult(pipe, &ov, &bytes, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &ov, &bytes, FALSE) || GetLastError() == ERROR_MORE_DATA;
}

}  // namespace

struct InstanceChannel::State {
    win32::UniqueHandle pipe;
    win32::UniqueHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    Handler onArgument;
    std::thread thread;

    // One client at a time: connect, read its message, confirm, let go.
    void Serve() {
        win32::UniqueHandle io(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        for (;;) {
            OVERLAPPED ov{};
            ov.hEvent = io.get();
            DWORD bytes = 0;
            const BOOL connected = ConnectNamedPipe(pipe.get(), &ov);
            const bool ready = connected || GetLastError() == ERROR_PIPE_CONNECTED ||
                               Await(pipe.get(), ov, connected, bytes, stop.get());
            if (WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0) return;
            if (ready) Answer(io.get());
            DisconnectNamedPipe(pipe.get());
        }
    }

    void Answer(HANDLE io) {
        std::string argument(kInstanceArgumentMax, '\0');
        OVERLAPPED ov{};
        ov.hEvent = io;
        DWORD bytes = 0;
        const BOOL read = ReadFile(pipe.get(), argument.data(), DWORD(argument.size()), nullptr, &ov);
        if (!Await(pipe.get(), ov, read, bytes)) return;
        argument.resize(bytes);  // a longer message is cut here
        ov = OVERLAPPED{};
        ov.hEvent = io;
        const BOOL written = WriteFile(pipe.get(), kReceived, DWORD(sizeof kReceived - 1), nullptr, &ov);
        if (!Await(pipe.get(), ov, written, bytes)) return;
        FlushFileBuffers(pipe.get());
        onArgument(argument);
    }
};

InstanceChannel::InstanceChannel() : state_(std::make_unique<State>()) {}

InstanceChannel::~InstanceChannel() {
    if (state_->thread.joinable()) {
        SetEvent(state_->stop.get());
        state_->thread.join();
    }
}

bool InstanceChannel::Open(const std::string& name, Handler onArgument, std::string& error) {
    const auto user = TokenUserOf(GetCurrentProcess());
    const std::wstring sid = SidText(SidOf(user));
    if (sid.empty()) {
        error = "usuário desconhecido";
        return false;
    }
    // this user and the system, nobody else
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")(A;;GA;;;SY)";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        error = win32::ErrorText(GetLastError());
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    state_->pipe.reset(CreateNamedPipeW(
        PipeName(name, sid).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096,
        DWORD(kInstanceArgumentMax), 0, &attributes));
    const DWORD created = GetLastError();
    LocalFree(descriptor);
    if (!state_->pipe.valid() || !state_->stop.valid()) {
        state_->pipe.reset();
        error = win32::ErrorText(created);
        return false;
    }
    state_->onArgument = std::move(onArgument);
    state_->thread = std::thread([state = state_.get()] { state->Serve(); });
    return true;
}

bool HandToRunningInstance(const std::string& name, const std::string& argument) {
    const auto user = TokenUserOf(GetCurrentProcess());
    const std::wstring sid = SidText(SidOf(user));
    if (sid.empty()) return false;
    const std::wstring pipeName = PipeName(name, sid);
    // a copy busy with another start frees its one instance in a moment
    if (!WaitNamedPipeW(pipeName.c_str(), kPeerPatienceMs)) return false;
    win32::UniqueHandle pipe(CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                         nullptr));
    if (!pipe.valid()) return false;
    DWORD mode = PIPE_READMODE_MESSAGE;
    ULONG server = 0;
    if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr) ||
        !GetNamedPipeServerProcessId(pipe.get(), &server) || !ProcessIsThisUser(server, SidOf(user)))
        return false;

    win32::UniqueHandle io(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const std::string message = argument.substr(0, kInstanceArgumentMax);
    char reply[16] = {};
    OVERLAPPED ov{};
    ov.hEvent = io.get();
    DWORD bytes = 0;
    const BOOL sent = TransactNamedPipe(pipe.get(), const_cast<char*>(message.data()), DWORD(message.size()), reply,
                                        DWORD(sizeof reply), nullptr, &ov);
    if (!Await(pipe.get(), ov, sent, bytes)) return false;
    return std::string(reply, bytes) == kReceived;
}

}  // namespace qb::platform
