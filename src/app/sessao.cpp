#include "app/sessao.h"

#include "app/clock.h"
#include "app/ini_file.h"
#include "app/util.h"
#include "platform/platform.h"

namespace qb {
namespace {

constexpr const char* kIntegracao = "Integracao";
constexpr const char* kConfig = "Config";
constexpr const char* kBalanca = "Balanca";
constexpr const char* kInstallSettings = "InstallSettings";
constexpr const char* kDefaultUrlWebService = QB_DEFAULT_URL_WEBSERVICE;

}  // namespace

TSessao Sessao;

std::recursive_mutex& SessaoLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::string SettingsFilePath() { return TUtil::GetConfigDir() + NOME_INI_CONF; }

std::unique_ptr<TIniFile> getIniConfiguracao() { return std::make_unique<TIniFile>(SettingsFilePath()); }

std::string TSessao::IdStore() const {
    std::lock_guard lock(SessaoLock());
    return FIdStore;
}

DateTime TSessao::UltimaAtualizacaoPendo() const {
    std::lock_guard lock(SessaoLock());
    return FUltimaAtualizacaoPendo;
}

void TSessao::BuscaConfiguracoesIni() {
    using namespace std::chrono;
    std::lock_guard lock(SessaoLock());
    const auto ini = getIniConfiguracao();
    // Temporary files of writes cut short by a killed process: removed before
    // this run writes the file for the first time.
    platform::RemoveStaleReplacements(ini->FileName());
    FUltimaAtualizacaoPendo =
        ini->ReadDateTime(kIntegracao, "UltimaAtualizacaoPendo", DefaultClock().Now() - days(10));
    UrlWebService = ini->ReadString(kIntegracao, "UrlWebService", kDefaultUrlWebService);
    // Written straight back: loading always creates the file.
    SetIdStore(ini->ReadString(kConfig, "IdStore", "0"));
    GravaLogsExecucao = ini->ReadBool(kConfig, "GravaLogsExecucao", false);
    ModeloBalanca = ini->ReadString(kBalanca, "ModeloBalanca", "Nenhum");
    HandShakeBalanca = ini->ReadString(kBalanca, "HandShakeBalanca", "Nenhum");
    ParityBalanca = ini->ReadString(kBalanca, "ParityBalanca", "none");
    StopBitsBalanca = ini->ReadString(kBalanca, "StopBitsBalanca", "s1");
    DataBitsBalanca = ini->ReadString(kBalanca, "DataBitsBalanca", "8");
    BaudRateBalanca = ini->ReadString(kBalanca, "BaudRateBalanca", "9600");
    PortaSerialBalanca = ini->ReadString(kBalanca, "PortaSerialBalanca", "");
    TimeOutBalanca = ini->ReadInteger(kBalanca, "TimeOutBalanca", 0);
    DataUltimaAtualizacao = ini->ReadDateTime(kConfig, "DataUltimaAtualizacao", DefaultClock().Now() - days(50));
    AtualizadoComSetup = ini->ReadString(kInstallSettings, "AtualizadoComSetup", "S") == "S";
}

void TSessao::SalvaConfiguracoesIni() {
    std::lock_guard lock(SessaoLock());
    const auto ini = getIniConfiguracao();
    ini->WriteString(kIntegracao, "UrlWebService", UrlWebService);
    ini->WriteString(kConfig, "IdStore", FIdStore);
    ini->WriteBool(kConfig, "GravaLogsExecucao", GravaLogsExecucao);
    ini->WriteString(kBalanca, "ModeloBalanca", ModeloBalanca);
    ini->WriteString(kBalanca, "HandShakeBalanca", HandShakeBalanca);
    ini->WriteString(kBalanca, "ParityBalanca", ParityBalanca);
    ini->WriteString(kBalanca, "StopBitsBalanca", StopBitsBalanca);
    ini->WriteString(kBalanca, "DataBitsBalanca", DataBitsBalanca);
    ini->WriteString(kBalanca, "BaudRateBalanca", BaudRateBalanca);
    ini->WriteString(kBalanca, "PortaSerialBalanca", PortaSerialBalanca);
    ini->WriteInteger(kBalanca, "TimeOutBalanca", TimeOutBalanca);
    ini->WriteString(kInstallSettings, "AtualizadoComSetup", AtualizadoComSetup ? "S" : "N");
}

void TSessao::SetIdStore(const std::string& pIdStore) {
    std::lock_guard lock(SessaoLock());
    FIdStore = pIdStore;
    getIniConfiguracao()->WriteString(kConfig, "IdStore", pIdStore);
}

void TSessao::GravaDataAtualiza() {
    std::lock_guard lock(SessaoLock());
    DataUltimaAtualizacao = DefaultClock().Now();
    WriteDateTime(kConfig, "DataUltimaAtualizacao", DataUltimaAtualizacao);
}

void TSessao::setUltimaAtualizacaoPendo(DateTime pValue) {
    std::lock_guard lock(SessaoLock());
    FUltimaAtualizacaoPendo = pValue;
    WriteDateTime(kIntegracao, "UltimaAtualizacaoPendo", pValue);
}

void TSessao::WriteDateTime(const std::string& pSection, const std::string& pKey, DateTime pValue) {
    std::lock_guard lock(SessaoLock());
    getIniConfiguracao()->WriteDateTime(pSection, pKey, pValue);
}

void TSessao::Clear() {
    std::lock_guard lock(SessaoLock());
    *this = TSessao{};
}

}  // namespace qb
