#pragma once
// The listening sockets of the endpoint: one port on 127.0.0.1 and on ::1.
// The port counts as taken unless both are ours: a program holding [::1]:7473
// would otherwise answer the browsers that reach "localhost" as ::1. Only a
// system without IPv6 loopback is served on 127.0.0.1 alone.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <vector>

namespace qb::web {

// Listens with a backlog of at least 128; port 0 picks a free port that is
// free on both addresses. Throws qb::Error naming the port, the address and
// the system's reason when the port cannot be opened.
std::vector<boost::asio::ip::tcp::acceptor> ListenOnLoopback(boost::asio::io_context& io, int port);

}  // namespace qb::web
