#include <winsock2.h>

#include "platform/listen_socket.h"

namespace qb::platform {

SocketOptionName ListenerAddressOption() { return {SOL_SOCKET, SO_EXCLUSIVEADDRUSE}; }

}  // namespace qb::platform
