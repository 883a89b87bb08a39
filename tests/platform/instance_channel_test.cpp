// The running copy's channel for later starts, on both systems: what a start
// hands over arrives whole (or cut at the limit), a second listener under the
// name is refused, and once the channel is closed nothing confirms a
// hand-over.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/instance_channel.h"
#include "platform/processes.h"

namespace qb::platform {
namespace {

TEST(InstanceChannel, DeliversTheArgumentOnlyWhileTheCopyListens) {
    const std::string name = "qb-test-channel-" + std::to_string(CurrentProcessId());
    EXPECT_FALSE(HandToRunningInstance(name, "quembaBalanca:LXU=")) << "nobody listens yet";

    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::string> received;
    {
        InstanceChannel channel;
        std::string error;
        ASSERT_TRUE(channel.Open(
            name,
            [&](const std::string& argument) {
                std::lock_guard guard(lock);
                received.push_back(argument);
                arrived.notify_all();
            },
            error))
            << error;

        InstanceChannel second;
        EXPECT_FALSE(second.Open(
            name, [](const std::string&) {}, error))
            << "the name was taken twice";

        const std::string longOne(kInstanceArgumentMax + 100, 'A');
        EXPECT_TRUE(HandToRunningInstance(name, "quembaBalanca:LXU="));
        EXPECT_TRUE(HandToRunningInstance(name, longOne));
        std::unique_lock wait(lock);
        arrived.wait(wait, [&] { return received.size() == 2; });
        EXPECT_EQ(received[0], "quembaBalanca:LXU=");
        EXPECT_EQ(received[1], longOne.substr(0, kInstanceArgumentMax));
    }
    EXPECT_FALSE(HandToRunningInstance(name, "quembaBalanca:LXU=")) << "closed, yet confirmed";
}

}  // namespace
}  // namespace qb::platform
