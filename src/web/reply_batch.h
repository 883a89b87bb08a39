#pragma once
// How the scale's worker hands replies back to the endpoint's I/O thread: the
// replies of one reading gather here and go over in one post, so the I/O
// thread is woken once per reading, not once per request.
#include <boost/asio/io_context.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "scale/weighing_service.h"

namespace qb::web {

class HttpConnection;

class ReplyBatch final : public scale::IAnswerBatch, public std::enable_shared_from_this<ReplyBatch> {
public:
    explicit ReplyBatch(boost::asio::io_context& io) : io_(&io) {}

    // Any thread: one reply more for the next delivery.
    void Add(std::weak_ptr<HttpConnection> connection, std::string reply);
    // Any thread: one post takes every reply added so far to the I/O thread,
    // unless one already on its way takes them.
    void Deliver() override;
    // The server has gone (its I/O thread has ended): replies are dropped
    // from here on.
    void Cut();

private:
    // On the I/O thread: every reply to its connection, if still open.
    void SendAll();

    std::mutex repliesLock_;  // replies_, posted_
    std::vector<std::pair<std::weak_ptr<HttpConnection>, std::string>> replies_;
    bool posted_ = false;  // a post is on its way and has not taken the replies yet
    // Kept apart from repliesLock_: the post wakes the I/O thread while this
    // is held, and SendAll must not then wait for it.
    std::mutex ioLock_;
    boost::asio::io_context* io_;
};

}  // namespace qb::web
