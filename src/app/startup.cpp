#include "app/startup.h"

#include <cstdio>
#include <exception>

#include "app/base64.h"
#include "base/clock.h"
#include "app/log.h"
#include "app/sessao.h"
#include "app/startup_steps.h"
#include "base/text_util.h"
#include "app/util.h"
#include "platform/platform.h"

namespace qb {
namespace {

constexpr const char* kUrlPrefix = "quembaBalanca:";
constexpr const char* kMutexName = "Quemba - Balanca";
constexpr const char* kForceUpdate = "-u";

// Everything after the single-instance check; errors propagate to RunStartup.
int RunInstance(const std::string& decodedParam, const StartupHooks& hooks) {
    KillTask(platform::InstanceExecutableName(), platform::CurrentProcessId());
    Sessao.BuscaConfiguracoesIni();
    Sessao.Identificador = TUtil::RandomString(5);
    Sessao.FCurrentVersion = TUtil::GetFileVersion(platform::ExecutablePath());
    TLogTxt::Log("QuembaBalanca Iniciado - Versão: " + Sessao.FCurrentVersion + ". Identificador " +
                     Sessao.Identificador,
                 lmApplicationMessage);
    if (const std::string where = TUtil::UserFoldersNote(); !where.empty()) TLogTxt::Log(where, lmApplicationMessage);

    std::function<void()> updateStep;
    if (UpdateIsDue(DefaultClock().Now(), Sessao.DataUltimaAtualizacao, decodedParam) && hooks.verifyAndUpdate) {
        updateStep = [verify = hooks.verifyAndUpdate] {
            // the time is stored before and after, whatever happens between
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
    const int exitCode = hooks.runMainWindow ? hooks.runMainWindow(std::move(updateStep)) : 0;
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

bool UpdateIsDue(DateTime now, DateTime dataUltimaAtualizacao, const std::string& decodedParam) {
    const auto diff = (now - dataUltimaAtualizacao).count();
    const auto wholeHours = (diff < 0 ? -diff : diff) / 3600000;
    return wholeHours >= 4 || decodedParam == kForceUpdate;
}

bool IsSameExecutable(const std::string& processExeName, const std::string& ExeFileName) {
    // Windows reports names with "\" or a drive's ":"; POSIX paths use "/".
    const auto cut = processExeName.find_last_of("\\:/");
    const std::string fileName = cut == std::string::npos ? processExeName : processExeName.substr(cut + 1);
    const std::string wanted = text::UpperAscii(ExeFileName);
    return text::UpperAscii(fileName) == wanted || text::UpperAscii(processExeName) == wanted;
}

int KillTask(const std::string& ExeFileName, std::uint32_t pProcId) {
    int result = 0;
    for (const auto& process : platform::SnapshotProcesses()) {
        if (process.pid == pProcId || !IsSameExecutable(process.exeName, ExeFileName)) continue;
        result = platform::TerminateProcessById(process.pid) ? 1 : 0;
    }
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
