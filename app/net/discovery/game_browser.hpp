#pragma once

// The join dialog's game browser: listens for hosts' announcements on the discovery port,
// asks each announced host for its game information, and offers the games it knows.
// Its records and its running requests are bounded, so an announcement flood cannot
// grow it.

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/discovery/discovery.hpp"
#include "platform/async.hpp"

namespace quillet {

class UdpSocket;

class GameBrowser {
 public:
  // Asks the host at an address and port for its information; fails to say it could not.
  using InfoRequest = std::function<Task<GameInfo>(std::string address, int port)>;

  struct Options {
    std::string bindAddress = "0.0.0.0";
    int port = discovery::port;
    // By default `askGameInfo`.
    InfoRequest ask;
    // At most this many games are held and this many requests run at once; of them, at
    // most `perAddress` games and one request for each sending address, so that one
    // flooding device cannot crowd out the others.
    std::size_t maxRecords = 64;
    std::size_t maxRequests = 4;
    std::size_t perAddress = 4;
  };

  GameBrowser();
  explicit GameBrowser(Options options);
  ~GameBrowser();
  GameBrowser(const GameBrowser&) = delete;
  GameBrowser& operator=(const GameBrowser&) = delete;

  // Begins listening; on failure `error` tells why and the browser stays empty.
  Task<void> start();
  // The games with their information, by host name (code-unit order), ties in order of
  // first arrival.
  std::vector<GameAnnouncement> games() const;
  const std::optional<std::string>& error() const { return error_; }
  // Ends listening and requests; later answers are dropped and listeners are let go.
  void dispose();

  sigc::signal<void()>& signal_changed() { return changed_; }

  // Every record held, with or without information, in order of first arrival, and how
  // many information requests run now.
  const std::vector<GameAnnouncement>& records() const { return records_; }
  std::size_t requestsRunning() const { return running_.size(); }
  // The bound port (0 unless listening).
  int port() const;

  // Hands one datagram to the browser as if it had arrived from `from`.
  void receive(std::string_view datagram, const std::string& from);

 private:
  GameAnnouncement* find(const std::string& id);
  // Makes room for a new record from `address`; false when every record that could make
  // room is worth keeping.
  bool makeRoom(const std::string& address);
  void request(GameAnnouncement& record);
  Task<void> ask(std::string id, std::string address, int port);
  // The held record (no information, not being asked) heard least recently, among those
  // from `address` when it is given.
  std::vector<GameAnnouncement>::iterator stalest(const std::string* address);
  void sweep();

  Options options_;
  std::vector<GameAnnouncement> records_;
  std::set<std::string> running_;
  // The addresses asked now.
  std::multiset<std::string> asking_;
  std::optional<std::string> error_;
  std::unique_ptr<UdpSocket> socket_;
  discovery::RepeatingTimer sweeper_;
  sigc::signal<void()> changed_;
  bool started_ = false;
  bool disposed_ = false;
  Lifetime lifetime_;
};

}  // namespace quillet
