// A port that the user may not open: the message names the user, the port and
// the group that grants access. Root opens every device, so as root the check
// runs in a child process that has become the user "nobody".
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "error_of.h"
#include "platform/serial_device.h"
#include "sim_client.h"

namespace qb::platform {
namespace {

using qb::test::ErrorOf;
using qb::test::ScaleSimulator;

std::string ActivationError(const std::string& port) {
    TSerialDevice dev;
    dev.SetPorta(port);
    return ErrorOf([&] { dev.Ativar(); });
}

// The activation error as seen by the unprivileged user "nobody".
std::string ActivationErrorAsNobody(const std::string& port) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return "no user nobody";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        std::string message;
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            message = "could not become nobody";
        else
            message = ActivationError(port);
        (void)!write(out[1], message.data(), message.size());
        _exit(0);
    }
    close(out[1]);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return message;
}

TEST(SerialAccessTest, APortWithoutPermissionNamesTheUserAndTheGroup) {
    ScaleSimulator sim("Filizola");
    std::string user, error;
    if (geteuid() == 0) {
        // The simulator's pseudo-terminal belongs to root, mode 0620.
        user = "nobody";
        error = ActivationErrorAsNobody(sim.Path());
    } else {
        user = getpwuid(geteuid())->pw_name;
        ASSERT_EQ(chmod(sim.Path().c_str(), 0), 0);
        error = ActivationError(sim.Path());
        chmod(sim.Path().c_str(), 0620);
    }
    EXPECT_EQ(error, "O usuário " + user + " não tem acesso à porta " + sim.Path() + ": adicione-o ao grupo dialout");
    // The owner still opens it: the text is about permissions only.
    if (geteuid() == 0) {
        EXPECT_EQ(ActivationError(sim.Path()), "(no error)");
    }
}

}  // namespace
}  // namespace qb::platform
