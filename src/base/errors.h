#pragma once
// Error types shared by the whole program.
//
// Errors travel as exceptions that carry a message text (Portuguese for the
// program's own messages). EAbort is the silent abort: it ends the current
// operation with no message box and no log line.
#include <stdexcept>
#include <string>

namespace qb {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace qb
