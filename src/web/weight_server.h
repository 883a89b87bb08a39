#pragma once
// ServerEnviarPeso: the local HTTP endpoint that hands the weight to the
// shop's web POS (GET /request-weight on port 7473).
#include <memory>

#include "web/store_id_keeper.h"
#include "web/weight_request.h"

namespace qb::scale {
class TWeighingService;
}

namespace qb::web {

inline constexpr int kDefaultPort = 7473;

class TWeightServer {
public:
    // port: 7473 in the program; tests may pass 0 for any free port. The
    // weighings go to the service, which must outlive the server.
    explicit TWeightServer(scale::TWeighingService& service, int port = kDefaultPort, TStoreIdRule storeIdRule = {});
    ~TWeightServer();  // stops the server
    TWeightServer(const TWeightServer&) = delete;
    TWeightServer& operator=(const TWeightServer&) = delete;

    // Starts listening (nothing when already active). Throws qb::Error with a
    // message when the port cannot be opened.
    void StartServer();
    // Stops listening, closes the connections not being answered and writes
    // the replies already made (briefly). A weighing still with the service
    // answers into a closed connection: end the service's jobs first
    // (TWeighingService::Stop) so that every queued request gets its reply.
    void StopServer();
    bool Active() const;
    // The port actually bound (useful with port 0).
    int BoundPort() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace qb::web
