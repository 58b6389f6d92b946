/*
 * Carries out what follows a full grid. solved is a coroutine: it saves the progress and the log
 * entry first, and if the screen is still shown it gathers the figures, opens the rating dialog
 * and waits for the answer. The screen may be gone when it resumes, so the lifetime token, a copy
 * of the finish callback and a shared flag carry over what is needed after the wait.
 * filledUnchecked and filledLocked show notices instead, and the former also writes to the log
 * through record.
 */
#include "game/finish/solver_finish.hpp"

#include <cstdio>
#include <exception>

#include "audio/sounds.hpp"
#include "game/assist/solver_assists.hpp"
#include "game/finish/confetti_rain.hpp"
#include "game/finish/finish_message.hpp"
#include "game/finish/finish_streak.hpp"
#include "game/model/assists.hpp"
#include "game/model/game.hpp"
#include "game/model/progress.hpp"
#include "game/solver/solver_context.hpp"
#include "home/state/home_state.hpp"
#include "kit/run_dialog.hpp"
#include "l10n/app_localizations.hpp"
#include "library/library.hpp"
#include "settings/settings.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"
#include "stats/flame/streak_badge.hpp"
#include "stats/log/stats_backfill.hpp"
#include "stats/log/stats_finish.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/page/stats_figures.hpp"
#include "stats/rate_dialog.hpp"

namespace quillet {

SolverFinish::~SolverFinish() {
  // solved clears the pointer once its dialog is answered, so a pointer still set here belongs to
  // a dialog that is waiting.
  if (dialog_) dialog_->response(Gtk::RESPONSE_NONE);
}

void SolverFinish::record() {
  try {
    stats::recordFinish(screen_.game(), screen_.entry(),
                        screen_.settings().libraryPath.value_or(""), screen_.inParty());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillet: the solve log was not saved: %s\n", e.what());
  }
}

Task<void> SolverFinish::solved() {
  // Taken before the wait, because lifetime_ itself may no longer exist afterwards.
  const Lifetime::Token alive = lifetime_.token();
  Game& game = screen_.game();
  Settings& settings = screen_.settings();
  try {
    // Failures to save are reported and passed over, so that a write error does not cost the
    // player the finish dialog.
    Progress::save(game, screen_.libraryId());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillet: the progress of a solved puzzle was not saved: %s\n", e.what());
  }
  record();
  Gtk::Window* parent = screen_.window();
  // Told with the same condition as the return below: whether a finish dialog follows on this
  // screen. It comes before that return so that a hidden screen reports the solve as well.
  screen_.partySolved(screen_.shown() && parent);
  if (!screen_.shown() || !parent) co_return;

  const AppLocalizations& m = screen_.messages();
  const std::string time = screen_.timeText(game.elapsedSeconds());
  const int revealed = game.revealedCount();
  const std::optional<std::string> percent =
      settings.showHintCount ? assists::hintPercent(revealed, game.whiteCount()) : std::nullopt;
  int stars = 0;
  if (auto rated = settings.ratings.find(screen_.libraryId()); rated != settings.ratings.end()) {
    // A stored rating outside the range is brought into it: 7 shows 5 stars, -2 shows none.
    stars = static_cast<int>(std::clamp<std::int64_t>(rated->second, 0, 5));
  }

  // The best live streak among the puzzle's feeds, counted over the library's arrivals.
  const main::LibraryView library =
      main::libraryProvider() ? main::libraryProvider()() : main::LibraryView{};
  const std::string libraryPath = settings.libraryPath.value_or("");
  const std::vector<std::string> feeds =
      stats::statFeedsOf(FeedIndex(*SourcesState::live(), libraryPath), screen_.entry());
  const std::optional<StreamStreak> best =
      finish::bestStreak(settings, StatsStore::live(), feeds, library.entries, libraryPath,
                         stats::localZone().dayOf(stats::nowMs()));
  Gtk::Widget* badge = nullptr;
  if (best) {
    badge = Gtk::make_managed<StreakBadge>(
        stats_page::statNumber(best->result.current),
        m.statsStreakOf(stats_page::streakLength(m, best->kind, best->result.current)), false, 24,
        "quillet-finish-streak");
    badge->set_name("finish-streak");
  }
  // Set by the dialog's callback or by `read`, and looked at after the dialog has closed; shared
  // ownership keeps it valid for all of them.
  auto seeStats = std::make_shared<bool>(false);

  RateDialog::Options options{
      .title = m.solverSolvedTitle(),
      .message = finish::message(game.puz().title(), time, revealed, percent, m),
      .stars = stars,
      .confirmLabel = m.commonDone(),
      .cancelable = false,
      .constructorNote = game.puz().extras().completion,
      .onShare = share_,
      .onSeeStats = openStats_ && settings.statsOn
                        ? std::function<void()>([seeStats] { *seeStats = true; })
                        : std::function<void()>(),
      .badge = badge,
      .dismissible = false,
  };
  auto dialog = std::make_unique<RateDialog>(*parent, std::move(options));
  RateDialog* shown = dialog.get();
  dialog_ = shown;
  // The screen's finish callback runs even when the screen has gone meanwhile.
  const std::function<void(int)> finished = screen_.onFinished();
  dialog->show();
  showConfetti(screen_.widget());
  if (settings.soundEffects) Sounds::instance()->effect(Sfx::finish);
  // Only OK and the stats response end the dialog with a result. The token is tested before
  // `share_`, which is a member of this object.
  auto accept = [this, alive](int response) {
    // Sharing leaves the dialog open.
    if (response == RateDialog::shareResponse) {
      if (alive && share_) share_();
      return false;
    }
    return response == Gtk::RESPONSE_OK || response == RateDialog::seeStatsResponse;
  };
  auto read = [seeStats](RateDialog& d, int response) {
    if (response == RateDialog::seeStatsResponse) *seeStats = true;
    return response == Gtk::RESPONSE_OK || response == RateDialog::seeStatsResponse ? d.value() : 0;
  };
  Task<int> rated = runDialog(std::move(dialog), read, accept);
  // From here on, members and the references taken from the screen may be used only after `alive`
  // has been tested.
  const int chosen = co_await rated;
  // The comparison keeps a later dialog's pointer from being cleared by an earlier one's end.
  if (alive && dialog_ == shown) dialog_ = nullptr;
  if (finished) finished(chosen);
  // The stats wait until the finish callback has run. That callback may close the screen, so the
  // token and the screen are tested again, here and once more below.
  if (*seeStats && alive && openStats_ && screen_.shown()) {
    openStats_(screen_.widget(), best ? std::optional<std::string>(best->feed) : std::nullopt);
  }
  if (alive && screen_.shown()) screen_.solvedTogether();
}

void SolverFinish::filledUnchecked() {
  if (!uncheckedRecorded_) {
    // Set before the attempt, so a failed write is not tried again at the next full grid.
    uncheckedRecorded_ = true;
    record();
  }
  if (!screen_.shown()) return;
  const AppLocalizations& m = screen_.messages();
  // Asked anew at each full grid, as the answer may change while the screen is open.
  if (canAddAnswers_ && addAnswers_ && canAddAnswers_()) {
    // With its action the notice stays until it is acted on or closed.
    screen_.toast(m.solverGridFilled(), ToastAction{m.solverAddAnswersPdf(), addAnswers_},
                  std::nullopt, true);
    return;
  }
  screen_.toast(m.solverGridFilled());
}

void SolverFinish::filledLocked() {
  if (!screen_.shown()) return;
  const AppLocalizations& m = screen_.messages();
  // A guest gets the notice without the action to enter a key.
  if (screen_.isGuest()) {
    screen_.toast(m.solverFinishedLockedClient());
    return;
  }
  screen_.toast(m.solverFinishedLocked(),
                ToastAction{m.solverEnterKeyAction(), [this, alive = lifetime_.token()] {
                              // The toast can outlast this object, so its action tests the token
                              // first; detach lets the task run on with nobody waiting for it.
                              if (alive) assists_.enterKey().detach();
                            }});
}

}  // namespace quillet
