#pragma once
// The signer certificate of a Windows installer's Authenticode signature,
// read on POSIX from the file's certificate table with OpenSSL.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/installer_trust.h"

namespace qb::platform::posix {

// Reads size bytes at offset of the file open on fd, whatever the short
// reads; false at the end of the file or on an error.
bool ReadAtFd(int fd, std::uint64_t offset, void* out, std::size_t size);

// Reads the primary signature of the PE file open on fd. False, with the
// reason, when the file has no readable signature of exactly one signer.
bool ReadInstallerSigner(int fd, SignerFacts& signer, std::string& error);

}  // namespace qb::platform::posix
