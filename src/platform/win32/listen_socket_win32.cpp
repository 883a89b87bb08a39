#include <winsock2.h>

#include "platform/listen_socket.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {

SocketOptionName ListenerAddressOption() { return {SOL_SOCKET, SO_EXCLUSIVEADDRUSE}; }

SocketErrorKind SocketErrorKindOf(int code) {
    switch (code) {
        case WSAEADDRINUSE:
            return SocketErrorKind::AddressInUse;
        case WSAEACCES:
            return SocketErrorKind::AccessDenied;
        case WSAEADDRNOTAVAIL:
            return SocketErrorKind::AddressNotAvailable;
        case WSAEAFNOSUPPORT:
            return SocketErrorKind::FamilyNotSupported;
        case WSAEMFILE:
        case WSAENOBUFS:
            return SocketErrorKind::TooManyOpen;
        default:
            return SocketErrorKind::Other;
    }
}

// FormatMessageW knows the WSA codes on Windows (Wine may not: then the
// number is all there is).
std::string SystemSocketErrorText(int code) { return win32::ErrorText(static_cast<DWORD>(code)); }

}  // namespace qb::platform
