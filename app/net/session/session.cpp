#include "net/session/session.hpp"

namespace quillet {

std::vector<Player> Session::others() const {
  std::vector<Player> out;
  for (const Player& p : players_) {
    if (p.id != myId_) out.push_back(p);
  }
  return out;
}

std::string Session::hostName() const {
  for (const Player& p : players_) {
    if (p.host) return p.name;
  }
  return players_.empty() ? std::string() : players_.front().name;
}

void Session::setPlayers(std::vector<Player> players, std::string myId) {
  players_ = std::move(players);
  myId_ = std::move(myId);
  notify();
}

void Session::setEndText(std::string text) {
  endText_ = std::move(text);
  notify();
}

}  // namespace quillet
