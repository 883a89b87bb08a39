#include "update/usage_report.h"

#include "update/dm_http_request.h"

namespace qb::update {

bool UpdateDataPendo() {
    TdmHttpRequest dmHttpRequest;
    return dmHttpRequest.UpdateDataPendo();
}

}  // namespace qb::update
