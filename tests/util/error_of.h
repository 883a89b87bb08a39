#pragma once
// The message of the error an action raises, or "(no error)".
#include <exception>
#include <functional>
#include <string>

namespace qb::test {

inline std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace qb::test
