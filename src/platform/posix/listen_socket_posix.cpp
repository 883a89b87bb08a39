#include <sys/socket.h>

#include "platform/listen_socket.h"

namespace qb::platform {

SocketOptionName ListenerAddressOption() { return {SOL_SOCKET, SO_REUSEADDR}; }

}  // namespace qb::platform
