#pragma once

// A UDP socket over IPv4 on the main loop (GIO): bound with address reuse on and port
// reuse off, a time-to-live of 1, optionally allowed to broadcast. Datagrams that arrive
// are handed to a callback on the main loop; sends never block and a failed send is
// reported, not thrown.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillet {

// A socket could not be made or bound; what() holds the system's reason.
class UdpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UdpSocket {
 public:
  // A datagram's bytes and the IPv4 address (dotted text) it came from.
  using Receiver = std::function<void(std::string_view bytes, const std::string& from)>;

  // Binds to `address` (dotted IPv4; "0.0.0.0" for any) and `port` (0: the system picks).
  // Throws UdpError.
  UdpSocket(const std::string& address, int port, bool broadcast);
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // The bound port.
  int port() const;
  // Starts handing incoming datagrams (of at most `maxBytes` + 1 bytes; larger ones arrive
  // cut to that length, so a reader can still tell them apart) to `receiver`.
  void listen(Receiver receiver, std::size_t maxBytes);
  // Sends one datagram; false when the socket is closed or the send failed.
  bool sendTo(const std::string& address, int port, std::span<const std::uint8_t> bytes);
  bool sendTo(const std::string& address, int port, std::string_view bytes);
  // Multicast: joins `group` on the interface with the IPv4 address `interfaceAddress`
  // ("0.0.0.0": the system's choice); chooses the interface multicast leaves from
  // (IP_MULTICAST_IF); turns the looping back of own multicast on or off; sets the hop
  // limit of multicast. Each returns false when the system refuses.
  bool joinGroup(const std::string& group, const std::string& interfaceAddress);
  bool setMulticastInterface(const std::string& interfaceAddress);
  bool setMulticastLoopback(bool on);
  bool setMulticastHops(int hops);
  // Stops receiving and closes the socket; later sends do nothing. May be called twice.
  void close();
  bool closed() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet
