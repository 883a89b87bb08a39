#pragma once
// The option a listening socket needs so that the program can listen again on
// its port right after a stop (connections of the last run may linger in
// TIME_WAIT) without letting another program listen on the same address
// beside it: SO_REUSEADDR on POSIX, SO_EXCLUSIVEADDRUSE on Windows (where
// SO_REUSEADDR would allow exactly that theft). Set to 1 before bind.
namespace qb::platform {

struct SocketOptionName {
    int level = 0;
    int name = 0;
};

SocketOptionName ListenerAddressOption();

}  // namespace qb::platform
