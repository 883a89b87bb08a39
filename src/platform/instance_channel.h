#pragma once
// The running copy's door for later starts: a start that carries a link
// (its first argument) hands the argument over to the copy that already runs
// instead of ending it, so the till is never without its endpoint.
//
// Per user: only processes of the same user get through, in either
// direction (POSIX: a local socket in the abstract namespace whose name
// carries the user id, both ends checked by their peer credentials; Windows:
// a named pipe of the session, open to this user only, whose server must be
// a process of this user).
#include <functional>
#include <memory>
#include <string>

namespace qb::platform {

class InstanceChannel {
public:
    // Runs on the channel's thread, once per start that handed an argument
    // over, after that start was told it arrived; must not block.
    using Handler = std::function<void(const std::string& argument)>;

    InstanceChannel();
    ~InstanceChannel();  // stops listening
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // Starts listening under the name. False, with the reason, when the name
    // is taken (another process listens) or the channel cannot be made.
    bool Open(const std::string& name, Handler onArgument, std::string& error);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The longest argument a channel takes; the rest of a longer one is cut.
inline constexpr std::size_t kInstanceArgumentMax = 4096;

// Hands the argument to the copy listening under the name. True once that
// copy has confirmed it; false when none listens, when the listener belongs
// to another user, or when it does not confirm within a few seconds.
bool HandToRunningInstance(const std::string& name, const std::string& argument);

}  // namespace qb::platform
