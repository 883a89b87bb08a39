#pragma once
// The signer certificate of a Windows installer's Authenticode signature,
// read on POSIX from the file's certificate table with OpenSSL.
#include <string>

#include "platform/installer_trust.h"

namespace qb::platform::posix {

// Reads the primary signature of the PE file open on fd. False, with the
// reason, when the file has no readable signature of exactly one signer.
bool ReadInstallerSigner(int fd, SignerFacts& signer, std::string& error);

}  // namespace qb::platform::posix
