/*
 * Listens on a UDP socket and hands datagrams that discovery::readOtherHost accepts for this party
 * and host id to a callback. The socket pointer doubles as the listening state, so start does
 * nothing while it is set and stop clears it, after which start can bind anew.
 */
#include "net/discovery/party_watch.hpp"

#include "platform/udp.hpp"

namespace quillet {

PartyWatch::PartyWatch(std::string party, std::string selfId, OnOther onOther)
    : PartyWatch(std::move(party), std::move(selfId), std::move(onOther), Options{}) {}

PartyWatch::PartyWatch(std::string party, std::string selfId, OnOther onOther, Options options)
    : party_(std::move(party)),
      selfId_(std::move(selfId)),
      onOther_(std::move(onOther)),
      options_(std::move(options)) {}

PartyWatch::~PartyWatch() {
  stop();
}

Task<void> PartyWatch::start() {
  if (socket_) co_return;
  try {
    socket_ = std::make_unique<UdpSocket>(options_.bindAddress, options_.port, false);
  } catch (const UdpError&) {
    co_return;  // no watch; nothing is reported
  }
  socket_->listen([this](std::string_view bytes, const std::string& from) { receive(bytes, from); },
                  discovery::maxDatagram);
}

void PartyWatch::stop() {
  if (socket_) socket_->close();
  socket_.reset();
}

bool PartyWatch::listening() const {
  return socket_ != nullptr;
}

void PartyWatch::receive(std::string_view datagram, const std::string& from) {
  std::optional<discovery::OtherHost> other = discovery::readOtherHost(datagram, party_, selfId_);
  if (!other) return;
  try {
    // The call goes through a copy, so the function object lives on even if the report destroys
    // this watch.
    OnOther report = onOther_;
    report(from, other->port, other->epoch, other->rank, other->id);
  } catch (...) {
    // A failing report is ignored like any other error of the watch.
  }
}

}  // namespace quillet
