#pragma once
// The listening socket's platform parts.
#include <string>

namespace qb::platform {

// The option a listening socket needs so that the program can listen again on
// its port right after a stop (connections of the last run may linger in
// TIME_WAIT) without letting another program listen on the same address
// beside it: SO_REUSEADDR on POSIX, SO_EXCLUSIVEADDRUSE on Windows (where
// SO_REUSEADDR would allow exactly that theft). Set to 1 before bind.
struct SocketOptionName {
    int level = 0;
    int name = 0;
};

SocketOptionName ListenerAddressOption();

// The text of a socket error of the system (errno on POSIX, a WSA code on
// Windows) met while opening the given port: Portuguese for the failures a
// shop may meet (the port taken by another program, no permission, no such
// local address, no IPv6), the system's own text for the others.
std::string SocketErrorText(int code, int port);

// What SocketErrorText needs of each platform.
enum class SocketErrorKind { Other, AddressInUse, AccessDenied, AddressNotAvailable, FamilyNotSupported, TooManyOpen };
SocketErrorKind SocketErrorKindOf(int code);
std::string SystemSocketErrorText(int code);  // the system's text, never empty

}  // namespace qb::platform
