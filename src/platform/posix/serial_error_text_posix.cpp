/*
 * Turns the errno of a failed serial port operation into a reason in Portuguese for the user.
 */
#include <cerrno>

#include "platform/serial_error_text.h"

namespace qb::platform {

std::string MotivoFalhaPorta(long code) {
    switch (code) {
        case EBUSY:
            return "a porta está em uso por outro programa";
        case EACCES:
        case EPERM:
            return "o usuário não tem permissão para abrir a porta";
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "a porta não existe (o cabo ou o adaptador USB está desconectado?)";
        case EIO:
            return "erro de entrada e saída na porta (o adaptador foi desconectado?)";
        default:
            // Empty means no particular reason is known for this code, so a caller has to allow
            // for a missing text.
            return {};
    }
}

}  // namespace qb::platform
