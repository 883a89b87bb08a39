#pragma once
// ServerEnviarPeso: the local HTTP endpoint that hands the weight to the
// shop's web POS (GET /request-weight on port 7473).
#include <memory>

#include "web/scale_access.h"

namespace qb::web {

inline constexpr int kDefaultPort = 7473;

class TWeightServer {
public:
    // port: 7473 in the program; tests may pass 0 for any free port.
    explicit TWeightServer(IScaleAccess& scale, int port = kDefaultPort);
    ~TWeightServer();  // stops the server
    TWeightServer(const TWeightServer&) = delete;
    TWeightServer& operator=(const TWeightServer&) = delete;

    // Starts listening (nothing when already active). Throws qb::Error with a
    // message when the port cannot be opened.
    void StartServer();
    // Stops listening, finishes running requests, closes connections.
    void StopServer();
    bool Active() const;
    // The port actually bound (useful with port 0).
    int BoundPort() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace qb::web
