#include "app/sessao.h"

#include <chrono>
#include <variant>

#include "app/system_clock.h"
#include "base/errors.h"
#include "app/ini_file.h"
#include "app/log.h"
#include "app/util.h"
#include "platform/files.h"

namespace qb {
namespace {

using std::chrono::days;

constexpr const char* kIntegracao = "Integracao";
constexpr const char* kConfig = "Config";
constexpr const char* kBalanca = "Balanca";
constexpr const char* kInstallSettings = "InstallSettings";
constexpr const char* kDefaultUrlWebService = QB_DEFAULT_URL_WEBSERVICE;

// How a field is kept in the file, with its default (for an absent key, and
// for a number, flag or date that cannot be read).
struct Texto {
    std::string TSessao::*campo;
    const char* padrao;
};
struct Loja {};  // FIdStore: loaded through SetIdStore, which writes it straight back
struct Inteiro {
    std::int32_t TSessao::*campo;
    std::int32_t padrao;
    std::int32_t minimo, maximo;  // a value outside is used as the nearest bound
};
struct Flag {  // "1" / "0"
    bool TSessao::*campo;
    bool padrao;
};
struct SimNao {  // "S" / "N"; anything but a capital S is false
    bool TSessao::*campo;
    bool padrao;
};
struct Data {  // regional date and time; default: the moment of loading less some days
    DateTime TSessao::*campo;
    days antes;
};

struct Chave {
    const char* secao;
    const char* nome;
    std::variant<Texto, Loja, Inteiro, Flag, SimNao, Data> valor;
    bool salva;  // written by the full save
};

// Every key, in the order of loading; the full save writes the ones it
// saves in the same order.
const Chave kChaves[] = {
    {kIntegracao, "UltimaAtualizacaoPendo", Data{&TSessao::FUltimaAtualizacaoPendo, days(10)}, false},
    {kIntegracao, "UrlWebService", Texto{&TSessao::UrlWebService, kDefaultUrlWebService}, true},
    {kConfig, "IdStore", Loja{}, true},
    {kConfig, "GravaLogsExecucao", Flag{&TSessao::GravaLogsExecucao, false}, true},
    {kBalanca, "ModeloBalanca", Texto{&TSessao::ModeloBalanca, "Nenhum"}, true},
    {kBalanca, "HandShakeBalanca", Texto{&TSessao::HandShakeBalanca, "Nenhum"}, true},
    {kBalanca, "ParityBalanca", Texto{&TSessao::ParityBalanca, "none"}, true},
    {kBalanca, "StopBitsBalanca", Texto{&TSessao::StopBitsBalanca, "s1"}, true},
    {kBalanca, "DataBitsBalanca", Texto{&TSessao::DataBitsBalanca, "8"}, true},
    {kBalanca, "BaudRateBalanca", Texto{&TSessao::BaudRateBalanca, "9600"}, true},
    {kBalanca, "PortaSerialBalanca", Texto{&TSessao::PortaSerialBalanca, ""}, true},
    {kBalanca, "TimeOutBalanca", Inteiro{&TSessao::TimeOutBalanca, TIMEOUT_BALANCA_PADRAO, 0, TIMEOUT_BALANCA_MAXIMO},
     true},
    {kConfig, "DataUltimaAtualizacao", Data{&TSessao::DataUltimaAtualizacao, days(50)}, false},
    {kInstallSettings, "AtualizadoComSetup", SimNao{&TSessao::AtualizadoComSetup, true}, true},
};

void Ler(TSessao& s, const IniFile& ini, const Chave& c, const Texto& t) {
    s.*t.campo = ini.ReadString(c.secao, c.nome, t.padrao);
}
void Ler(TSessao& s, const IniFile& ini, const Chave& c, const Loja&) {
    s.SetIdStore(ini.ReadString(c.secao, c.nome, "0"));
}
void LerPadrao(TSessao& s, const Loja&) { s.FIdStore = "0"; }  // never written to a file not ours
void Ler(TSessao& s, const IniFile& ini, const Chave& c, const Inteiro& t) {
    const std::int32_t lido = ini.ReadInteger(c.secao, c.nome, t.padrao);
    const std::int32_t usado = lido < t.minimo ? t.minimo : lido > t.maximo ? t.maximo : lido;
    if (usado != lido)
        TLogTxt::LogWhenIdentified("TSessao.BuscaConfiguracoesIni - " + std::string(c.nome) + "=" +
                                       std::to_string(lido) + " fora da faixa de " + std::to_string(t.minimo) + " a " +
                                       std::to_string(t.maximo) + "; usado " + std::to_string(usado),
                                   lmApplicationMessage);
    s.*t.campo = usado;
}
void Ler(TSessao& s, const IniFile& ini, const Chave& c, const Flag& t) {
    s.*t.campo = ini.ReadBool(c.secao, c.nome, t.padrao);
}
void Ler(TSessao& s, const IniFile& ini, const Chave& c, const SimNao& t) {
    s.*t.campo = ini.ReadString(c.secao, c.nome, t.padrao ? "S" : "N") == "S";
}
void Ler(TSessao& s, const IniFile& ini, const Chave& c, const Data& t) {
    s.*t.campo = ini.ReadDateTime(c.secao, c.nome, DefaultClock().Now() - t.antes);
}

template <class Valor>
void LerPadrao(TSessao& s, const Valor& v) {
    Ler(s, IniFile(std::string()), Chave{"", "", v, false}, v);  // a file without the key: its default
}

// Why the settings are not read: their folder or file is another account's
// or others may write to it. "" when they may be used.
std::string MotivoParaIgnorar(const IniFile& ini) {
    if (std::string motivo = TUtil::UserFoldersRefusal(); !motivo.empty()) return motivo;
    return ini.Refusal();
}

void Gravar(const TSessao& s, IniFile& ini, const Chave& c, const Texto& t) {
    ini.WriteString(c.secao, c.nome, s.*t.campo);
}
void Gravar(const TSessao& s, IniFile& ini, const Chave& c, const Loja&) {
    ini.WriteString(c.secao, c.nome, s.FIdStore);
}
void Gravar(const TSessao& s, IniFile& ini, const Chave& c, const Inteiro& t) {
    ini.WriteInteger(c.secao, c.nome, s.*t.campo);
}
void Gravar(const TSessao& s, IniFile& ini, const Chave& c, const Flag& t) {
    ini.WriteBool(c.secao, c.nome, s.*t.campo);
}
void Gravar(const TSessao& s, IniFile& ini, const Chave& c, const SimNao& t) {
    ini.WriteString(c.secao, c.nome, s.*t.campo ? "S" : "N");
}
void Gravar(const TSessao& s, IniFile& ini, const Chave& c, const Data& t) {
    ini.WriteDateTime(c.secao, c.nome, s.*t.campo);
}

}  // namespace

TSessao Sessao;

std::recursive_mutex& SessaoLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::string SettingsFilePath() { return TUtil::GetConfigDir() + NOME_INI_CONF; }

std::unique_ptr<IniFile> getIniConfiguracao() { return std::make_unique<IniFile>(SettingsFilePath()); }

std::string TSessao::IdStore() const {
    std::lock_guard lock(SessaoLock());
    return FIdStore;
}

DateTime TSessao::UltimaAtualizacaoPendo() const {
    std::lock_guard lock(SessaoLock());
    return FUltimaAtualizacaoPendo;
}

void TSessao::BuscaConfiguracoesIni() {
    std::lock_guard lock(SessaoLock());
    const auto ini = getIniConfiguracao();
    // Temporary files of writes cut short by a killed process: removed before
    // this run writes the file for the first time.
    platform::RemoveStaleReplacements(ini->FileName());
    // Settings someone else could have written steer nothing (the API token
    // would go to their server): the defaults are used and the file is left
    // alone, not even the store id written back.
    ignoredSettingsReason_ = MotivoParaIgnorar(*ini);
    if (const std::string& motivo = ignoredSettingsReason_; !motivo.empty()) {
        TLogTxt::LogWhenIdentified(
            "TSessao.BuscaConfiguracoesIni - Configurações ignoradas, usados os valores padrão: " + motivo,
            lmApplicationError);
        for (const Chave& c : kChaves) std::visit([&](const auto& v) { LerPadrao(*this, v); }, c.valor);
        return;
    }
    // The store id is written back as it is read: loading always creates the file.
    for (const Chave& c : kChaves) std::visit([&](const auto& v) { Ler(*this, *ini, c, v); }, c.valor);
}

void TSessao::SalvaConfiguracoesIni() {
    std::lock_guard lock(SessaoLock());
    RecusarSeIgnoradas();
    const auto ini = getIniConfiguracao();
    for (const Chave& c : kChaves)
        if (c.salva) std::visit([&](const auto& v) { Gravar(*this, *ini, c, v); }, c.valor);
}

void TSessao::SetIdStore(const std::string& pIdStore) {
    std::lock_guard lock(SessaoLock());
    FIdStore = pIdStore;
    RecusarSeIgnoradas();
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
    if (!ignoredSettingsReason_.empty()) return;  // kept in the record only
    getIniConfiguracao()->WriteDateTime(pSection, pKey, pValue);
}

void TSessao::RecusarSeIgnoradas() const {
    if (!ignoredSettingsReason_.empty())
        throw Error("Configurações não gravadas (arquivo ignorado): " + ignoredSettingsReason_);
}

void TSessao::Clear() {
    std::lock_guard lock(SessaoLock());
    *this = TSessao{};
}

}  // namespace qb
