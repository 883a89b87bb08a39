#pragma once
// ServerEnviarPeso: the local HTTP endpoint that hands the weight to the
// shop's web POS (GET /request-weight on port 7473).
#include <memory>

#include "web/store_id_keeper.h"
#include "web/weight_request.h"

namespace qb::scale {
class WeighingService;
}

namespace qb::web {

inline constexpr int kDefaultPort = 7473;

class WeightServer {
public:
    // port: 7473 in the program; tests may pass 0 for any free port. The
    // weighings go to the service, which must outlive the server.
    explicit WeightServer(scale::WeighingService& service, int port = kDefaultPort, StoreIdRule storeIdRule = {});
    ~WeightServer();  // stops the server
    WeightServer(const WeightServer&) = delete;
    WeightServer& operator=(const WeightServer&) = delete;

    // Starts listening (nothing when already active). Throws qb::Error with a
    // message when the port cannot be opened.
    void StartServer();
    // Stops listening, closes the connections not being answered and writes
    // the replies already made (briefly). A weighing still with the service
    // answers into a closed connection: end the service's jobs first
    // (WeighingService::Stop) so that every queued request gets its reply.
    void StopServer();
    bool Active() const;
    // The port actually bound (useful with port 0).
    int BoundPort() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qb::web
