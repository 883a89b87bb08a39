#include "app/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/background_work.h"
#include "app/base64.h"
#include "app/system_clock.h"
#include "app/log.h"
#include "app/sessao.h"
#include "app/startup_handover.h"
#include "app/startup_steps.h"
#include "base/text_util.h"
#include "app/util.h"
#include "platform/instance_channel.h"
#include "platform/files.h"
#include "platform/named_mutex.h"
#include "platform/processes.h"
#include "platform/text_encoding.h"

namespace qb {
namespace {

constexpr const char* kUrlPrefix = "quembaBalanca:";
constexpr const char* kMutexName = "Quemba - Balanca";
constexpr const char* kForceUpdate = "-u";

constexpr const char* kChannelName = "QuembaBalanca";
// How long a terminated process may take to be gone.
constexpr auto kTerminationTime = std::chrono::seconds(5);
// What the network's work gets at the end: a host that still holds it must
// not keep the program from ending.
constexpr auto kNetworkGrace = std::chrono::seconds(2);

// The update step as the start-up and a handed-over link run it, on the
// network's work: the time is stored before and after, whatever happens.
std::function<void()> UpdateStepOf(std::function<bool()> verify) {
    if (!verify) return {};
    return [verify = std::move(verify)] {
        Sessao.GravaDataAtualiza();
        try {
            verify();
        } catch (const std::exception& e) {
            TLogTxt::Log(std::string("QuembaBalanca - Atualização: ") + e.what(), lmApplicationError);
        } catch (...) {
            TLogTxt::Log("QuembaBalanca - Atualização: erro desconhecido", lmApplicationError);
        }
        Sessao.GravaDataAtualiza();
    };
}

// Everything after the single-instance check; errors propagate to RunStartup.
int RunInstance(const std::string& decodedParam, const StartupHooks& hooks) {
    KillTask(platform::InstanceExecutableName(), platform::CurrentProcessId());
    Sessao.BuscaConfiguracoesIni();
    Sessao.Identificador = TUtil::RandomString(5);
    Sessao.FCurrentVersion = TUtil::GetFileVersion(platform::ExecutablePath());
    TLogTxt::Log(
        "QuembaBalanca Iniciado - Versão: " + Sessao.FCurrentVersion + ". Identificador " + Sessao.Identificador,
        lmApplicationMessage);
    if (const std::string where = TUtil::UserFoldersNote(); !where.empty()) TLogTxt::Log(where, lmApplicationMessage);

    const DateTime now = DefaultClock().Now();
    const std::function<void()> updateStep = UpdateStepOf(hooks.verifyAndUpdate);
    const bool due = UpdateIsDue(now, Sessao.DataUltimaAtualizacao, decodedParam) && updateStep;

    BackgroundWork rede;
    int exitCode = 0;
    {
        // later starts with a link hand it over here instead of ending this copy;
        // the first forcing link is a technician's deliberate ask and runs even
        // right after this start's own check, later ones at most once an hour
        LinkHandOver links(rede, updateStep);
        platform::InstanceChannel canal;
        std::string why;
        if (!canal.Open(
                kChannelName, [&links](const std::string& link) { links.Receive(link); }, why))
            TLogTxt::Log(
                "QuembaBalanca - Canal para novas cópias indisponível (" + why + "); um link encerrará esta cópia",
                lmApplicationError);
        if (hooks.runMainWindow) exitCode = hooks.runMainWindow(rede, due ? updateStep : nullptr);
    }
    if (!rede.Finish(kNetworkGrace)) {
        // a check, download or report still waits for the network: the scale
        // and the endpoint have ended in order; nothing else is left to save
        TLogTxt::Log("QuembaBalanca - Encerrado com uma chamada de rede em andamento", lmApplicationMessage);
        std::_Exit(exitCode);
    }
    Sessao.Clear();
    return exitCode;
}

}  // namespace

std::string EncodedParamOf(const std::string& firstArgument) {
    // A URL scheme has no case: browsers and desktops hand the link over as
    // "quembabalanca:", the way they store it. ':' is no Base64, so no
    // payload can hold the prefix.
    // The upper-case copy finds the prefix; both lose it at the same place.
    const std::string prefix = text::UpperAscii(kUrlPrefix);
    std::string rest = firstArgument;
    std::string upper = text::UpperAscii(rest);
    for (auto at = upper.find(prefix); at != std::string::npos; at = upper.find(prefix, at)) {
        rest.erase(at, prefix.size());
        upper.erase(at, prefix.size());
    }
    return rest;
}

std::string DecodedParamOf(const std::string& encodedParam) {
    if (encodedParam.empty()) return {};
    return platform::AnsiToUtf8(Base64Decode(encodedParam));
}

bool ForcesUpdate(const std::string& decodedParam) { return decodedParam == kForceUpdate; }

bool UpdateIsDue(DateTime now, DateTime dataUltimaAtualizacao, const std::string& decodedParam) {
    const auto diff = (now - dataUltimaAtualizacao).count();
    const auto wholeHours = (diff < 0 ? -diff : diff) / 3600000;
    return wholeHours >= 4 || ForcesUpdate(decodedParam);
}

bool IsSameExecutable(const std::string& processExeName, const std::string& ExeFileName) {
    // Windows reports names with "\" or a drive's ":"; POSIX paths use "/".
    const auto cut = processExeName.find_last_of("\\:/");
    const std::string fileName = cut == std::string::npos ? processExeName : processExeName.substr(cut + 1);
    const std::string wanted = text::UpperAscii(ExeFileName);
    return text::UpperAscii(fileName) == wanted || text::UpperAscii(processExeName) == wanted;
}

int KillTask(const std::string& ExeFileName, std::uint32_t pProcId, std::chrono::milliseconds endTime) {
    int result = 0;
    std::vector<std::uint32_t> asked;
    for (const auto& process : platform::SnapshotProcesses()) {
        if (process.pid == pProcId || !IsSameExecutable(process.exeName, ExeFileName)) continue;
        if (platform::AskProcessToEnd(process.pid))
            asked.push_back(process.pid);
        else
            result = platform::TerminateProcessById(process.pid) ? 1 : 0;
    }
    // SIGKILL (TerminateProcess) only for those still running after their end time
    const auto left = platform::WaitForProcessesToEnd(asked, endTime);
    for (const std::uint32_t pid : asked) {
        const bool stillRunning = std::find(left.begin(), left.end(), pid) != left.end();
        result = !stillRunning || platform::TerminateProcessById(pid) ? 1 : 0;
    }
    // a terminated copy lets go of the port a moment later, not at once
    platform::WaitForProcessesToEnd(left, kTerminationTime);
    return result;
}

int RunStartup(const std::vector<std::string>& args, const StartupHooks& hooks) {
    TUtil::SeedRandom();
    const std::string encodedParam = EncodedParamOf(args.empty() ? std::string() : args.front());
    const std::string decodedParam = DecodedParamOf(encodedParam);

    // Someone outside holds the mutex: end at once, touching nothing (not
    // even the log), but say why to whoever started us.
    if (platform::NamedMutexExists(kMutexName)) {
        std::fprintf(stderr, "QuembaBalanca: \"%s\" existe (outra cópia em execução); encerrando.\n",
                     platform::NamedMutexSystemName(kMutexName).c_str());
        return 0;
    }

    // A link while a copy runs goes to that copy, which keeps serving.
    if (!args.empty() && !args.front().empty() && platform::HandToRunningInstance(kChannelName, args.front())) {
        std::fprintf(stderr, "QuembaBalanca: link entregue à cópia em execução.\n");
        return 0;
    }

    std::string message;
    try {
        return RunInstance(decodedParam, hooks);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Erro desconhecido na inicialização";
    }
    if (hooks.showFatalError) hooks.showFatalError(message);
    return 1;
}

}  // namespace qb
