// What the assist, finish and unlock pieces read of the solving screen and ask of it:
// the assists in force, the message bar, the clock text; and the share card of a
// solved puzzle.

#include <cstdio>
#include <exception>

#include "game/finish/share_card_dialog.hpp"
#include "game/model/game.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/streamer.hpp"
#include "game/solver/time_format.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"

namespace quillet {

const AppLocalizations& SolverPage::messages() const {
  return L10n::current();
}

assist_menu::AssistState SolverPage::assistState() const {
  return {_assistsOn(), _rules()};
}

bool SolverPage::shown() const {
  return !closed_;
}

void SolverPage::toast(const std::string& text, std::optional<ToastAction> action,
                       std::optional<std::chrono::milliseconds> duration, bool persistent) {
  if (!shown() || !messageBar_) return;
  messageBar_->show(text, std::move(action), duration, persistent);
}

std::string SolverPage::timeText(long long seconds) const {
  return formatTime(seconds);
}

std::string SolverPage::toastText() const {
  return messageBar_ && messageBar_->showing() ? messageBar_->text() : "";
}

bool SolverPage::_allows(AssistAction action) const {
  return assistState().allows(action);
}

void SolverPage::_assistAction(AssistAction action) {
  if (assists_) assists_->assistAction(action).detach();
}

void SolverPage::_shareCard() {
  if (!shown()) return;
  const Game& g = *game_;
  ShareCardData data;
  data.game = &g;
  data.title = g.puz().title();
  data.seconds = g.elapsedSeconds();
  if (!_session || _session->players().empty()) {
    data.players.push_back({g.myId, settings_->playerName, playerColor(settings_->playerColor)});
  } else {
    // The own player first, then the others in table order.
    const auto& players = _session->players();
    for (bool own : {true, false}) {
      for (const Player& p : players) {
        if ((p.id == g.myId) != own) continue;
        std::string name = own ? p.name : streamer::shownName(*settings_, p.name);
        data.players.push_back({p.id, std::move(name), playerColor(p.color)});
      }
    }
  }
  try {
    showShareCard(*this, data, [this, alive = lifetime_.token()] {
      if (alive) _refocus();
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Could not draw the share card: %s\n", e.what());
    _toast(e.what());
  }
}

}  // namespace quillet
