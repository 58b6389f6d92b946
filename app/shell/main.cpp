#include "shell/main.hpp"

#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include "about/about_page.hpp"
#include "account/store/steam.hpp"
#include "account/sync/account_sync.hpp"
#include "audio/app_music.hpp"
#include "audio/sounds.hpp"
#include "home/state/home_state.hpp"
#include "party/controller/party.hpp"
#include "party/invite/invite.hpp"
#include "platform/build_switches.hpp"
#include "settings/settings.hpp"
#include "shell/full_screen_io.hpp"
#include "shell/quillet_app.hpp"
#include "stats/ratings/ratings_upkeep.hpp"

namespace quillet {

namespace {

// "music" in the application's cache folder; none when the platform names none.
std::optional<std::filesystem::path> musicCacheFolder() {
  const char* cache = g_get_user_cache_dir();
  if (!cache || !*cache) return std::nullopt;
  return std::filesystem::path(cache) / "quillet" / "music";
}

// After the first frame: the audio engine starts, and effects and music follow the
// settings. None of it stands between the start and the first frame.
void startAudio(std::shared_ptr<Settings> settings) {
  Sounds::instance()->setEffectsOn(settings->soundEffects);
  Sounds::instance()->init().detach();
  if (AppMusic* music = appMusic()) music->setOn(settings->music);
}

// The ratings store and its uploads, for as long as the window lives: made after the
// first frame, so that reading its file never holds the first frame back.
void startRatings(GtkWindow* window) {
  auto* upkeep = new RatingsUpkeep(Ratings::defaultFile());
  g_object_set_data_full(G_OBJECT(window), "quillet-ratings", upkeep,
                         [](gpointer data) { delete static_cast<RatingsUpkeep*>(data); });
}

// The account sync engine, in builds with accounts: made right after the ratings store,
// kept as the global engine for as long as the window lives. The home page attaches it.
void startAccounts(GtkWindow* window) {
  if (!build::accountsOn()) return;
  auto* engine = new AccountSync();
  AccountSync::setGlobal(engine);
  g_object_set_data_full(G_OBJECT(window), "quillet-account-sync", engine,
                         [](gpointer data) { delete static_cast<AccountSync*>(data); });
  // A home page that started before the engine existed attaches it now.
  if (HomePageState* home = main::homeHandle()) home->attachAccountSync();
}

}  // namespace

void appMain(RunnerLink link) {
  // The runner made the window through GTK's own interface: teach gtkmm its types.
  Gtk::Main::init_gtkmm_internals();
  registerLicenceNotes();

  // The sounds and the music player exist from the start (cheap: nothing is opened yet).
  Sounds::instance() = std::make_shared<SoloudSounds>(gstreamerEngine());
  setAppMusic(std::make_unique<AppMusic>(musicCacheFolder(), Sounds::instance()));
  // The music pauses while a TV of the active party plays its own.
  static party::TvMusicFollower tvMusic([](bool playing) {
    if (AppMusic* music = appMusic()) music->setTvPlaying(playing);
  });
  // The host role moves on the local network and through the relay when a host goes.
  party::useNetworkSuccession();
  // A join or TV link given as an argument waits for the home page, as a link that opened
  // the program does.
  invite::listenForInvites(invite::startRoute(link.arguments));

  // The store client's binding (Steam builds only), before the splash page that proposes
  // its persona name; it stops when the window goes.
  Steam::start();
  g_signal_connect(link.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { Steam::stop(); }),
                   nullptr);

  // The settings' first use loads the settings file.
  auto settings = Settings::live();
  if (settings->fullScreen) setFullScreen(true);

  auto* window = Glib::wrap(link.window);
  auto* app = Gtk::make_managed<QuilletApp>();
  window->add(*app);
  app->show();
  if (link.firstFrame) link.firstFrame();

  // Once the window has painted, at the loop's idle time.
  auto painted = std::make_shared<sigc::connection>();
  *painted = window->signal_draw().connect(
      [painted, settings, gtkWindow = link.window](const Cairo::RefPtr<Cairo::Context>&) {
        painted->disconnect();
        Glib::signal_idle().connect_once([settings, gtkWindow] {
          startRatings(gtkWindow);
          startAccounts(gtkWindow);
          startAudio(settings);
        });
        return false;
      },
      true);
}

}  // namespace quillet
