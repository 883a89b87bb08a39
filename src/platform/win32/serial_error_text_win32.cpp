#include "platform/serial_error_text.h"

namespace qb::platform {

namespace {
// The system error codes met when a COM port is opened.
constexpr long kFileNotFound = 2;
constexpr long kPathNotFound = 3;
constexpr long kAccessDenied = 5;  // another program holds the port
constexpr long kSharingViolation = 32;
constexpr long kDeviceNotConnected = 1167;
constexpr long kGenFailure = 31;
}  // namespace

std::string MotivoFalhaPorta(long code) {
    switch (code) {
        case kAccessDenied:
        case kSharingViolation:
            return "a porta está em uso por outro programa";
        case kFileNotFound:
        case kPathNotFound:
        case kDeviceNotConnected:
            return "a porta não existe (o cabo ou o adaptador USB está desconectado?)";
        case kGenFailure:
            return "o dispositivo não respondeu (o adaptador foi desconectado?)";
        default:
            return {};
    }
}

}  // namespace qb::platform
