/*
 * Turns a socket error code into a message for the user: the platform's SocketErrorKindOf sorts
 * the code into a kind, and each kind but Other has a fixed Portuguese sentence.
 */
#include "platform/listen_socket.h"

namespace qb::platform {

std::string SocketErrorText(int code, int port) {
    const std::string porta = std::to_string(port);
    switch (SocketErrorKindOf(code)) {
        // Only this kind and AccessDenied name the port; with port 8080 the text starts "A porta
        // 8080 já está".
        case SocketErrorKind::AddressInUse:
            return "A porta " + porta + " já está em uso por outro programa";
        case SocketErrorKind::AccessDenied:
            return "O sistema não permite a este programa abrir a porta " + porta +
                   " (reservada ou bloqueada por outro programa)";
        case SocketErrorKind::AddressNotAvailable:
            return "O endereço local não está disponível neste computador";
        case SocketErrorKind::FamilyNotSupported:
            return "Este computador não tem endereços deste tipo (IPv6 desligado)";
        case SocketErrorKind::TooManyOpen:
            return "O sistema não tem mais conexões livres para este programa";
        // Listed instead of a default label, so compilers can warn when a new kind lacks a case.
        case SocketErrorKind::Other:
            break;
    }
    // Takes the raw code, since Other no longer tells which error it was.
    return SystemSocketErrorText(code);
}

}  // namespace qb::platform
