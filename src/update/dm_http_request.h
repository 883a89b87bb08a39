#pragma once
// The usage report: tells the analytics service which version of the
// program runs at this store. Created for one report and destroyed after it.
#include <string>

#include "update/deployment_settings.h"
#include "update/https_client.h"

namespace qb::update {

class TdmHttpRequest {
public:
    static constexpr const char* kPendoPath = "/api/v1/metadata/account/agent/value/%s/zudovaduzevid_version";

    TdmHttpRequest();  // deployment settings beside the executable
    explicit TdmHttpRequest(DeploymentSettings settings, HttpTimeouts timeouts = {});

    // True when the analytics service accepted the report. Never raises.
    bool UpdateDataPendo();

private:
    bool UpdateBalancaVersionInPendo();

    DeploymentSettings settings_;
    HttpTimeouts timeouts_;
};

}  // namespace qb::update
