/*
 * Gives shared code the socket option for listeners and sorts errno values into the portable error
 * kinds, with a readable text for each code.
 */
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/listen_socket.h"

namespace qb::platform {

// On Linux this lets a restarted listener bind while old connections on its port linger in
// TIME_WAIT; a port with an active listener stays refused.
SocketOptionName ListenerAddressOption() { return {SOL_SOCKET, SO_REUSEADDR}; }

SocketErrorKind SocketErrorKindOf(int code) {
    switch (code) {
        case EADDRINUSE:
            return SocketErrorKind::AddressInUse;
        case EACCES:
        case EPERM:
            return SocketErrorKind::AccessDenied;
        case EADDRNOTAVAIL:
            return SocketErrorKind::AddressNotAvailable;
        case EAFNOSUPPORT:
            return SocketErrorKind::FamilyNotSupported;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
            return SocketErrorKind::TooManyOpen;
        default:
            return SocketErrorKind::Other;
    }
}

std::string SystemSocketErrorText(int code) {
    const char* text = std::strerror(code);
    return text != nullptr && *text != '\0' ? text : "erro " + std::to_string(code);
}

}  // namespace qb::platform
