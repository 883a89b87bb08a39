// Placeholder until the endpoint lands: the server never starts.
#include "web/weight_server.h"

#include "app/errors.h"

namespace qb::web {

struct TWeightServer::State {};

TWeightServer::TWeightServer(IScaleAccess&, int) : d(std::make_unique<State>()) {}
TWeightServer::~TWeightServer() = default;
void TWeightServer::StartServer() { throw Error("HTTP server not available yet"); }
void TWeightServer::StopServer() {}
bool TWeightServer::Active() const { return false; }
int TWeightServer::BoundPort() const { return 0; }

}  // namespace qb::web
