#include "shell/quillet_app.hpp"

#include <gtkmm/filechooserdialog.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include <memory>

#include "formats/format_registry.hpp"
#include "game/dialogs/settings_pages.hpp"
#include "game/finish/solver_finish.hpp"
#include "game/solver/solver_page.hpp"
#include "home/page/home_page.hpp"
#include "home/state/home_state.hpp"
#include "import/add_dialog.hpp"
#include "import/add_dialog_views.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "library/library_entry.hpp"
#include "party/screens/requests/join_requests.hpp"
#include "print/print_preview.hpp"
#include "puzzle/puz_file.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/splash_page.hpp"
#include "stats/page/stats_page.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

QuilletApp::QuilletApp() : settings_(Settings::live()) {
  set_visible_window(false);
  initState();

  navigator_ = Gtk::make_managed<Navigator>();
  setAppNavigator(navigator_);
  // The host's answers to joiners show over every page and dialog.
  auto* requests =
      Gtk::make_managed<JoinRequestsOverlay>(*navigator_, JoinRequestsOverlay::activeParty());
  auto* back = Gtk::make_managed<BackMouseButton>(*requests);
  add(*back);
  back->show();

  rebuild(false);
  navigator_->push(*makeSplash(), {}, [this] { return makeSplash(); });

  auto onChange = [this] { rebuild(true); };
  listeners_.push_back(themeChoice().signal_changed().connect(onChange));
  listeners_.push_back(schemeChoice().signal_changed().connect(onChange));
  listeners_.push_back(L10n::choice().signal_changed().connect(onChange));
  auto desktop = Gtk::Settings::get_default();
  // The program writes that setting itself when it applies a theme: only a change of the
  // desktop's own wish counts.
  auto seenDark = std::make_shared<bool>(systemPrefersDark());
  listeners_.push_back(
      desktop->property_gtk_application_prefer_dark_theme().signal_changed().connect(
          [this, seenDark] {
            const bool now = systemPrefersDark();
            if (now == *seenDark) return;
            *seenDark = now;
            if (themeChoice().value() == ThemeMode::system) rebuild(false);
          }));
  // The desktop's text size: the style sheet's sizes follow it.
  listeners_.push_back(
      desktop->property_gtk_xft_dpi().signal_changed().connect([this] { rebuild(false); }));
}

QuilletApp::~QuilletApp() {
  for (auto& c : listeners_) c.disconnect();
  if (appNavigator() == navigator_) setAppNavigator(nullptr);
}

void QuilletApp::initState() {
  themeChoice().set(themeModeNamed(settings_->themeMode));
  schemeChoice().set(settings_->colorScheme());
  L10n::choice().set(settings_->language);
}

void QuilletApp::rebuild(bool pages) {
  ThemeMode mode = themeChoice().value();
  bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && systemPrefersDark());
  applyTheme(dark, schemeChoice().value());
  Locale locale = L10n::resolve(L10n::choice().value());
  bool newLanguage = !(L10n::currentLocale() == locale);
  L10n::setCurrent(locale);
  if (pages && newLanguage) navigator_->rebuildPages();
}

Gtk::Widget* QuilletApp::makeSplash() {
  return Gtk::make_managed<SplashPage>(
      settings_, [this](Gtk::Widget&, std::function<void()> closed) {
        // The next page goes on top of the splash page, which stays below it.
        auto build = [this] {
          auto* home = Gtk::make_managed<HomePage>(settings_);
          return static_cast<Gtk::Widget*>(Gtk::make_managed<BackKeys>(*home));
        };
        navigator_->push(*build(), std::move(closed), build);
      });
}

namespace {

// What "See your stats" in the finish dialog opens: the stats page on the streak's feed.
SolverFinish::OpenStats statsOpener() {
  return [](Gtk::Widget& from, const std::optional<std::string>& feed) {
    stats_page::openStats(from, Settings::live(), feed).detach();
  };
}

// The end of a puzzle opened from a file: through the home page when one lives, so that
// its list shows it, else straight into the settings and the ratings.
void finishedFromFile(const Entry& entry, int stars) {
  if (HomePageState* home = main::homeHandle()) {
    home->finished(entry, stars);
    return;
  }
  try {
    recordFinished(*Settings::live(), entry, stars, std::chrono::system_clock::now());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillet: the settings were not saved after a finish: %s\n", e.what());
  }
}

}  // namespace

void openPuzzleFile(Navigator& navigator, const std::filesystem::path& path) {
  // A page made afresh (in a new language) starts from what the page it replaces saved.
  struct Current {
    Watched<SolverPage> page;
  };
  auto current = std::make_shared<Current>();
  auto build = [path, current]() -> Gtk::Widget* {
    if (SolverPage* before = current->page.get()) before->_saveNow();
    PuzFile puzzle = PuzFile::parse(readCrosswordFile(path));
    Entry entry = entryForFile(path, puzzle);
    auto* page =
        Gtk::make_managed<SolverPage>(entry, puzzle, Settings::live(), std::nullopt, nullptr,
                                      [entry](int stars) { finishedFromFile(entry, stars); });
    page->finish().setOpenStats(statsOpener());
    current->page = Watched<SolverPage>(*page, page->lifetime());
    return page;
  };
  Gtk::Widget* page = build();
  navigator.push(*page, {}, [build]() -> Gtk::Widget* {
    try {
      return build();
    } catch (const std::exception&) {
      return nullptr;
    }
  });
}

}  // namespace quillet
