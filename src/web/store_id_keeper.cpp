/*
 * Decides whether the store id in a weight request replaces the current one. Keep drops absent and
 * unchanged ids first, then applies the page, origin and format tests, and only then the limit on
 * saves, so refused requests do not use up the turn of a valid change. The current id is shared
 * session state, read under SessaoLock.
 */
#include "web/store_id_keeper.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>

#include "app/id_store.h"
#include "app/log.h"
#include "app/sessao.h"
#include "web/host_rule.h"
#include "web/query_text.h"
#include "web/weight_request.h"

namespace qb::web {

namespace {

constexpr std::size_t kMaxIdStore = 32;

std::string IdStoreAtual() {
    std::lock_guard lock(SessaoLock());
    return Sessao.IdStore();
}

// Only a POS page's own fetch may set the store id: not a WebSocket
// handshake, not an image or a no-cors fetch that any page can send blind.
bool PedidoDeUmaPagina(const RequestInfo& req) {
    // An empty mode passes, since clients that do not send Sec-Fetch-Mode would otherwise be shut
    // out.
    return !req.upgrade && (req.secFetchMode.empty() || req.secFetchMode == "cors");
}

bool OrigemPermitida(const RequestInfo& req, const StoreIdRule& rule) {
    if (rule.origins.empty()) return true;
    // Compares the whole text, so scheme, port and letter case must match the rule's entry.
    return std::find(rule.origins.begin(), rule.origins.end(), req.origin) != rule.origins.end();
}

// The end of a line that stands for others left out, "" when none were.
std::string LeftOut(std::uint64_t count, const std::string& what) {
    if (count == 0) return {};
    return " (mais " + std::to_string(count) + " " + what + " desde a linha anterior)";
}

}  // namespace

bool IdStoreAceitavel(const std::string& idStore) {
    if (idStore.empty() || idStore.size() > kMaxIdStore || idStore == "0") return false;
    return std::all_of(idStore.begin(), idStore.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

void StoreIdKeeper::Keep(const RequestInfo& req) {
    const std::string lIDStore = FirstQueryParam(req.target, "IDStore").value_or("");
    if (lIDStore.empty()) return;
    const std::string atual = IdStoreAtual();
    // Compared before the other tests, so a request that repeats the stored id costs no log line
    // and no save.
    if (lIDStore == atual) return;
    if (!PedidoDeUmaPagina(req) || !OrigemPermitida(req, rule_) || !IdStoreAceitavel(lIDStore)) {
        Refuse(lIDStore, req);
        return;
    }
    std::uint64_t heldBack = 0;
    // The id is dropped, not queued; it is saved only if a later request brings it when the
    // throttle lets it pass.
    if (!changes_.Pass(heldBack)) return;  // counted in the next change's line
    try {
        AtualizarIDStore(lIDStore);
    } catch (const std::exception& e) {
        std::uint64_t failures = 0;
        if (saveErrors_.Pass(failures))
            TLogTxt::Log(std::string("quembaBalanca - IDStore não gravado: ") + e.what(), lmApplicationError);
        // The failed save has already used its turn in changes_, so the next try depends on that
        // throttle too.
        return;
    }
    TLogTxt::Log("quembaBalanca - IDStore alterado de \"" + atual + "\" para \"" + lIDStore +
                     "\" (Origin: " + HostForLog(req.origin) + ")" + LeftOut(heldBack, "alterações não gravadas"),
                 lmApplicationMessage);
}

void StoreIdKeeper::Refuse(const std::string& idStore, const RequestInfo& req) {
    std::uint64_t heldBack = 0;
    if (!refusals_.Pass(heldBack)) return;
    TLogTxt::Log("quembaBalanca - IDStore recusado: \"" + HostForLog(idStore) +
                     "\" (Origin: " + HostForLog(req.origin) + ", Sec-Fetch-Mode: " + HostForLog(req.secFetchMode) +
                     ")" + LeftOut(heldBack, "recusados"),
                 lmApplicationMessage);
}

}  // namespace qb::web
