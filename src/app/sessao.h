#pragma once
// The settings record and its file "quembaBalanca.conf" beside the executable.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/datetime.h"

namespace qb {

inline constexpr const char* NOME_INI_CONF = "quembaBalanca.conf";

// The weighing time-out in seconds: what a file without the key gives, and
// the most the screen accepts (a larger value written by hand is used as 20).
inline constexpr std::int32_t TIMEOUT_BALANCA_PADRAO = 6;
inline constexpr std::int32_t TIMEOUT_BALANCA_MAXIMO = 20;

class IniFile;  // settings-file object (app/ini_file.h)

// A new settings-file object for the settings file; the caller owns it.
std::unique_ptr<IniFile> getIniConfiguracao();

struct TSessao {
    std::string UrlWebService;
    std::string ModeloBalanca;
    std::string HandShakeBalanca;
    std::string ParityBalanca;
    std::string StopBitsBalanca;
    std::string DataBitsBalanca;
    std::string BaudRateBalanca;
    std::string PortaSerialBalanca;
    std::string PortaApi;  // never loaded, saved or assigned
    std::int32_t TimeOutBalanca = 0;
    std::string Identificador;
    bool GravaLogsExecucao = false;
    DateTime DataUltimaAtualizacao{};
    bool AtualizadoComSetup = false;
    std::string FIdStore;
    DateTime FUltimaAtualizacaoPendo{};
    DateTime FDataUltimoEnvioLog{};
    std::string FCurrentVersion;
    // Why the settings file was not read at load (another account could
    // have written it); "" when it was. While set, the file is left alone:
    // time stamps are kept in the record only, and saving the user's
    // settings or the store id raises an error that gives this reason.
    std::string ignoredSettingsReason_;

    // Property IdStore / UltimaAtualizacaoPendo (readers; copies taken under the lock).
    std::string IdStore() const;
    DateTime UltimaAtualizacaoPendo() const;

    // Loads every key with its default; a time-out outside 0..20 is used as
    // the nearest bound, with one log line.
    void BuscaConfiguracoesIni();
    void SalvaConfiguracoesIni();
    void SetIdStore(const std::string& pIdStore);
    void GravaDataAtualiza();
    void setUltimaAtualizacaoPendo(DateTime pValue);
    void WriteDateTime(const std::string& pSection, const std::string& pKey, DateTime pValue);

    // Empties the record (texts empty, numbers 0, flags false, times 0).
    void Clear();

private:
    void RecusarSeIgnoradas() const;
};

// The one global settings record.
extern TSessao Sessao;

// The one process-wide re-entrant lock for the record's text fields and the file.
std::recursive_mutex& SessaoLock();

// Path of the settings file (TUtil::GetConfigDir() + NOME_INI_CONF).
std::string SettingsFilePath();

}  // namespace qb
