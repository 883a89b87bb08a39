/*
 * Gathers replies under one lock and moves them to the I/O thread by a single post: Add fills the
 * list, Deliver posts, SendAll empties it.
 */
#include "web/reply_batch.h"

#include <boost/asio/post.hpp>

#include "web/http_connection.h"

namespace qb::web {

void ReplyBatch::Add(std::weak_ptr<HttpConnection> connection, std::string reply) {
    std::lock_guard lock(repliesLock_);
    replies_.emplace_back(std::move(connection), std::move(reply));
}

void ReplyBatch::Deliver() {
    {
        std::lock_guard lock(repliesLock_);
        if (replies_.empty() || posted_) return;
        posted_ = true;
    }
    std::lock_guard lock(ioLock_);
    if (io_ == nullptr) return;
    boost::asio::post(*io_, [self = shared_from_this()] { self->SendAll(); });
}

void ReplyBatch::Cut() {
    // Waits out a Deliver that is posting, so io_ is unused once Cut returns.
    std::lock_guard lock(ioLock_);
    io_ = nullptr;
}

void ReplyBatch::SendAll() {
    std::vector<std::pair<std::weak_ptr<HttpConnection>, std::string>> replies;
    {
        std::lock_guard lock(repliesLock_);
        replies.swap(replies_);
        // Cleared together with the swap: a reply added later finds no post pending and gets its
        // own.
        posted_ = false;
    }
    for (auto& [connection, reply] : replies) {
        if (auto open = connection.lock()) open->Send(std::move(reply));
    }
}

}  // namespace qb::web
