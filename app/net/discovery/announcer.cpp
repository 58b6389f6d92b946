/*
 * Builds both datagrams once per start and sends the same text every round, so socket, targets and
 * messages stay fixed until the next start.
 */
#include "net/discovery/announcer.hpp"

#include "net/wire/party_timing.hpp"
#include "platform/udp.hpp"

namespace quillet {

Announcer::Announcer() : Announcer(Options{}) {}

Announcer::Announcer(Options options) : options_(std::move(options)) {
  if (!options_.targets)
    options_.targets = [] { return discovery::broadcastTargets(discovery::systemInterfaces()); };
}

Announcer::~Announcer() {
  stop();
}

Task<void> Announcer::start(std::string id, discovery::PartyStamp stamp, int port) {
  // Drops the old timer and socket first, so if making the new socket throws, the announcer is
  // left stopped.
  stop();
  socket_ = std::make_unique<UdpSocket>("0.0.0.0", 0, true);
  targets_ = options_.targets();
  current_ = discovery::announcement(id, stamp, port);
  notice_ = discovery::updateNotice(id, port);
  // The timer's first tick comes only after a full period, so the first round is sent here.
  sendAll();
  timer_.start(PartyTiming::current().announce, [this] { sendAll(); });
  co_return;
}

void Announcer::stop() {
  timer_.stop();
  if (socket_) socket_->close();
  socket_.reset();
}

bool Announcer::running() const {
  return socket_ != nullptr;
}

void Announcer::sendAll() {
  if (!socket_) return;
  for (const std::string& target : targets_) {
    // A failed send is ignored; the next round tries again.
    socket_->sendTo(target, options_.port, current_);
    socket_->sendTo(target, options_.port, notice_);
  }
}

}  // namespace quillet
