// The screenshot tour: opens every screen, page and dialog of the program through the
// functions the program itself calls, and writes a picture of what is on the display for
// each (the toplevel windows as drawn, menus and bars included). It asserts nothing about
// the pictures; it fails when a screen does not open or GLib or GTK warns.
//
//   quillet_tour --out <folder> [--theme light|dark] [--width 1400] [--height 900]
//                [--scale 1|2] [--lang en|de] [--only <text>] [--no-pictures]
//
// The state files live in a temporary folder. Language and system locale come from the
// environment and the arguments at start (tour/run.sh sets them for each mode).
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "about/about_page.hpp"
#include "about/playtesters_page.hpp"
#include "about/web_site.hpp"
#include "about/whats_new.hpp"
#include "about/whats_new_dialog.hpp"
#include "account/page/account_dialogs.hpp"
#include "account/page/account_page.hpp"
#include "cast/caster/cast_keys.hpp"
#include "cast/caster/caster.hpp"
#include "cast/dialog/cast_dialog.hpp"
#include "cast/dialog/cast_dialog_rules.hpp"
#include "game/dialogs/own_grid_dialog.hpp"
#include "game/dialogs/puzzle_info.hpp"
#include "game/dialogs/puzzle_intro.hpp"
#include "game/dialogs/settings_groups.hpp"
#include "game/dialogs/settings_pages.hpp"
#include "game/finish/share_card_dialog.hpp"
#include "game/grid/marker_picker.hpp"
#include "game/keys/key_chord.hpp"
#include "game/keys/key_options.hpp"
#include "game/keys/keymap_dialogs.hpp"
#include "game/keys/keymap_page.hpp"
#include "game/keys/shortcuts_dialog.hpp"
#include "game/model/game.hpp"
#include "game/solver/play_help.hpp"
#include "game/solver/solver_page.hpp"
#include "home/card/home_info.hpp"
#include "home/filters/filter_bar.hpp"
#include "home/filters/filter_state.hpp"
#include "home/list/home_item_list.hpp"
#include "home/list/list_views.hpp"
#include "home/list/row_menu.hpp"
#include "home/list/selection_bar.hpp"
#include "home/model/library_model.hpp"
#include "home/ops/home_dialogs.hpp"
#include "home/page/home_page.hpp"
#include "import/add_dialog.hpp"
#include "import/add_dialog_views.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "party_stops.hpp"
#include "pdf_import/model/pdf_problem.hpp"
#include "pdf_import/puz/pdf_to_puz.hpp"
#include "pdf_import/screens/pdf_confirm_page.hpp"
#include "pdf_import/screens/pdf_flow_screens.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "print/print_preview.hpp"
#include "puzzle/puz_file.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/dates.hpp"
#include "shell/quillet_app.hpp"
#include "shell/splash_page.hpp"
#include "sources/add/add_puzzles_page.hpp"
#include "sources/add/sources_screens.hpp"
#include "sources/browse/browse_page.hpp"
#include "sources/browse/dated_list.hpp"
#include "sources/dates/range_picker.hpp"
#include "sources/directory/directory_page.hpp"
#include "sources/engine/fetcher.hpp"
#include "sources/link/link_dialogs.hpp"
#include "sources/state/state.hpp"
#include "sources/views/unofficial_dialog.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/page/stats_figures.hpp"
#include "stats/page/stats_page.hpp"
#include "stats/page/streak_controls.hpp"
#include "stats/rate_dialog.hpp"
#include "theme/themes_page.hpp"
#include "tour_party.hpp"

namespace quillet::tour {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// The site on loopback

// Answers every host name with 127.0.0.2, so that the pages show the site's own host name
// while whatever they fetch stays on loopback (nothing listens on the discard port there,
// so each fetch fails at once, as without a network).
struct LoopbackResolver {
  GResolver parent;
};
struct LoopbackResolverClass {
  GResolverClass parent_class;
};

G_DEFINE_TYPE(LoopbackResolver, loopback_resolver, G_TYPE_RESOLVER)

GList* loopbackAddresses(GResolverNameLookupFlags flags, GError** error) {
  if (flags & G_RESOLVER_NAME_LOOKUP_FLAGS_IPV6_ONLY) {
    g_set_error_literal(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "loopback only");
    return nullptr;
  }
  return g_list_append(nullptr, g_inet_address_new_from_string("127.0.0.2"));
}

GList* lookupByNameWithFlags(GResolver*, const gchar*, GResolverNameLookupFlags flags,
                             GCancellable*, GError** error) {
  return loopbackAddresses(flags, error);
}

GList* lookupByName(GResolver* resolver, const gchar* name, GCancellable* cancellable,
                    GError** error) {
  return lookupByNameWithFlags(resolver, name, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, cancellable,
                               error);
}

void lookupByNameWithFlagsAsync(GResolver* resolver, const gchar*, GResolverNameLookupFlags flags,
                                GCancellable* cancellable, GAsyncReadyCallback callback,
                                gpointer data) {
  GTask* task = g_task_new(resolver, cancellable, callback, data);
  GError* error = nullptr;
  GList* addresses = loopbackAddresses(flags, &error);
  if (error) {
    g_task_return_error(task, error);
  } else {
    g_task_return_pointer(task, addresses, [](gpointer list) {
      g_resolver_free_addresses(static_cast<GList*>(list));
    });
  }
  g_object_unref(task);
}

void lookupByNameAsync(GResolver* resolver, const gchar* name, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer data) {
  lookupByNameWithFlagsAsync(resolver, name, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, cancellable,
                             callback, data);
}

GList* lookupFinish(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

// Reverse, service and record lookups find nothing.
gchar* lookupByAddress(GResolver*, GInetAddress*, GCancellable*, GError** error) {
  g_set_error_literal(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "loopback only");
  return nullptr;
}
void lookupByAddressAsync(GResolver* resolver, GInetAddress*, GCancellable* cancellable,
                          GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(resolver, cancellable, callback, data);
  g_task_return_new_error(task, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "loopback only");
  g_object_unref(task);
}
gchar* lookupByAddressFinish(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<gchar*>(g_task_propagate_pointer(G_TASK(result), error));
}
GList* lookupNothing(GResolver*, const gchar*, GCancellable*, GError** error) {
  g_set_error_literal(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "loopback only");
  return nullptr;
}
void lookupNothingAsync(GResolver* resolver, const gchar*, GCancellable* cancellable,
                        GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(resolver, cancellable, callback, data);
  g_task_return_new_error(task, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "loopback only");
  g_object_unref(task);
}
GList* lookupRecords(GResolver* resolver, const gchar* name, GResolverRecordType,
                     GCancellable* cancellable, GError** error) {
  return lookupNothing(resolver, name, cancellable, error);
}
void lookupRecordsAsync(GResolver* resolver, const gchar* name, GResolverRecordType,
                        GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
  lookupNothingAsync(resolver, name, cancellable, callback, data);
}

void loopback_resolver_init(LoopbackResolver*) {}

void loopback_resolver_class_init(LoopbackResolverClass* klass) {
  GResolverClass* resolver = G_RESOLVER_CLASS(klass);
  resolver->lookup_by_name = lookupByName;
  resolver->lookup_by_name_async = lookupByNameAsync;
  resolver->lookup_by_name_finish = lookupFinish;
  resolver->lookup_by_name_with_flags = lookupByNameWithFlags;
  resolver->lookup_by_name_with_flags_async = lookupByNameWithFlagsAsync;
  resolver->lookup_by_name_with_flags_finish = lookupFinish;
  resolver->lookup_by_address = lookupByAddress;
  resolver->lookup_by_address_async = lookupByAddressAsync;
  resolver->lookup_by_address_finish = lookupByAddressFinish;
  resolver->lookup_service = lookupNothing;
  resolver->lookup_service_async = lookupNothingAsync;
  resolver->lookup_service_finish = lookupFinish;
  resolver->lookup_records = lookupRecords;
  resolver->lookup_records_async = lookupRecordsAsync;
  resolver->lookup_records_finish = lookupFinish;
}

// Points the program's site at its own host name on loopback's discard port, unless the
// environment names a site already, and resolves every name to loopback.
void siteOnLoopback() {
  GResolver* resolver = G_RESOLVER(g_object_new(loopback_resolver_get_type(), nullptr));
  g_resolver_set_default(resolver);
  g_object_unref(resolver);
  const char* given = getenv("QUILLET_SITE");
  if (given && *given) return;
  const std::string host = site::domain();
  if (host.empty()) return;
  setenv("QUILLET_SITE", ("http://" + host + ":9").c_str(), 1);
}

// ---------------------------------------------------------------------------------------
// Waiting, finding and capturing

int warnings = 0;

GLogWriterOutput countWarnings(GLogLevelFlags level, const GLogField* fields, gsize count,
                               gpointer) {
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) ++warnings;
  return g_log_writer_default(level, fields, count, nullptr);
}

void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Runs the loop until `done()` holds or `ms` have passed.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  bool expired = false;
  const guint timer = g_timeout_add(
      ms,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  bool holds = false;
  while (!(holds = done()) && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  // A wait that runs out costs its whole limit: said, so that a slow tour shows where.
  if (!holds && ms >= 1000) std::fprintf(stderr, "tour: a wait of %d ms ran out\n", ms);
  return holds;
}

// Waits until `window` has painted a frame after the call.
bool waitForFrame(Gtk::Window& window) {
  if (!window.get_mapped() || !window.get_window()) return false;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  if (!clock) return false;
  const gint64 before = gdk_frame_clock_get_frame_counter(clock);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  return waitFor([&] { return gdk_frame_clock_get_frame_counter(clock) > before; }, 3000);
}

// Lets every window on screen lay out and paint what is queued, twice over (a layout can
// queue another).
void settle() {
  for (int round = 0; round < 2; ++round) {
    drain();
    // Waiting runs the loop, which may destroy windows: each is looked up afresh.
    const std::vector<Gtk::Window*> windows = Gtk::Window::list_toplevels();
    for (Gtk::Window* w : windows) {
      const std::vector<Gtk::Window*> now = Gtk::Window::list_toplevels();
      if (std::find(now.begin(), now.end(), w) != now.end() && w->get_mapped()) waitForFrame(*w);
    }
    drain();
  }
}

std::vector<Gtk::Window*> shownWindows() {
  std::vector<Gtk::Window*> shown;
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (w->get_mapped()) shown.push_back(w);
  }
  return shown;
}

template <typename W>
W* find(Gtk::Widget& root, const std::function<bool(W&)>& match = {}) {
  if (auto* w = dynamic_cast<W*>(&root); w && (!match || match(*w))) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (W* found = find<W>(*child, match)) return found;
    }
  }
  return nullptr;
}

template <typename W>
W* named(Gtk::Widget& root, const std::string& name) {
  return find<W>(root, [&](W& w) { return w.get_name() == name; });
}

// The newest visible window of type D.
template <typename D>
D* shown() {
  D* found = nullptr;
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_mapped()) found = d;
  }
  return found;
}

template <typename D>
D* waitShown() {
  D* found = nullptr;
  waitFor([&] { return (found = shown<D>()) != nullptr; });
  return found;
}

// A click on `button` as the pointer makes it (a menu opens on the click's event).
void click(Gtk::Button& button) {
  GdkWindow* window = gtk_button_get_event_window(button.gobj());
  if (!window) return;
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = 1;
    event->button.x = button.get_allocated_width() / 2.0;
    event->button.y = button.get_allocated_height() / 2.0;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Opens the row menu of the library row `name` as a secondary click on it does (the menu
// is handed the press); false when the row is not in view.
bool openRowMenu(HomePage& home, const std::string& name) {
  HomeItemList* list = nullptr;
  home_list::PuzzleRow* row = nullptr;
  // The list binds its rows once it has laid out the entries of the last scan, and only
  // those in view: a row below the window (a narrow window with large text) is scrolled in.
  bool revealed = false;
  waitFor([&] {
    list = find<HomeItemList>(home);
    row = nullptr;
    for (std::size_t i = 0; list && !row && i < list->items().size(); ++i) {
      const auto& item = list->items()[i];
      if (!item.entry || item.entry->name != name) continue;
      row = dynamic_cast<home_list::PuzzleRow*>(list->viewAt(i));
      if (!row && !revealed) {
        list->revealRow(home_model::rowId(*item.entry, item.feedId), true);
        revealed = true;
      }
    }
    return row && row->entry() && row->get_mapped() && row->get_window();
  });
  if (!row || !row->entry() || !row->get_window()) {
    std::fprintf(stderr, "tour: no row %s (list %d)\n", name.c_str(), list != nullptr);
    return false;
  }
  GdkWindow* window = row->get_window()->gobj();
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(window));
  press->button.send_event = TRUE;
  press->button.time = GDK_CURRENT_TIME;
  press->button.button = 3;
  gdk_event_set_device(
      press, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  list->rowMenu().open(*row, *row->entry(), row->get_allocated_width() / 3.0,
                       row->get_allocated_height() / 2.0, press);
  gdk_event_free(press);
  return waitFor([&] { return list->rowMenu().shown() != nullptr; });
}

// Selects `file` in `chooser`, which happens once the chooser has read its folder.
bool pick(Gtk::FileChooserDialog& chooser, const fs::path& file) {
  if (!chooser.set_filename(file.string())) return false;
  return waitFor([&] { return chooser.get_filename() == file.string(); });
}

// A picture of the part of the display that our windows cover.
bool capture(const fs::path& file) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkRectangle box{};
  bool any = false;
  for (Gtk::Window* w : shownWindows()) {
    GdkRectangle r;
    gdk_window_get_frame_extents(w->get_window()->gobj(), &r);
    if (any) {
      gdk_rectangle_union(&box, &r, &box);
    } else {
      box = r;
      any = true;
    }
  }
  if (!any) return false;
  GdkRectangle screen{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
  if (!gdk_rectangle_intersect(&box, &screen, &box)) return false;
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, box.x, box.y, box.width, box.height);
  if (!picture) return false;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(picture, file.c_str(), "png", &error, nullptr);
  if (error) {
    std::fprintf(stderr, "tour: %s: %s\n", file.c_str(), error->message);
    g_error_free(error);
  }
  g_object_unref(picture);
  return saved;
}

// ---------------------------------------------------------------------------------------
// The tour

struct Options {
  fs::path out;
  std::string theme = "light";
  int width = 1400;
  int height = 900;
  int scale = 1;
  std::string lang = "en";
  std::string only;
  bool pictures = true;
};

class Tour {
 public:
  Tour(Options options, fs::path state) : o_(std::move(options)), state_(std::move(state)) {}

  int run();

 private:
  // One screen: `open` shows it and says whether it came; `close` takes it away again
  // (none: dialogs are closed, and pages popped down to where the screen began).
  void screen(const std::string& name, const std::function<bool()>& open,
              const std::function<void()>& close = {});
  void closeOthers();
  // Turns streamer mode on or off the way the settings' switch does. True once saved.
  bool setStreamerMode(bool on);
  Gtk::Widget& page() { return navigator().top()->page(); }
  Navigator& navigator() { return app_->navigator(); }
  SolverPage* solver() { return find<SolverPage>(page()); }
  const AppLocalizations& t() const { return L10n::current(); }

  void shell();
  void homeFilters(const std::string& bare);
  static std::string datedName() { return "2024-01-06 Saturday puzzle"; }
  void imports();
  void pdfScreens();
  void pages();
  void stats();
  void solving();
  void feedScreens();
  void accounts();
  void casting();
  void party();
  void joinScreens();

  Options o_;
  fs::path state_;
  fs::path puzzle_, notPuzzle_, library_;
  std::shared_ptr<Settings> settings_;
  Gtk::Window window_;
  QuilletApp* app_ = nullptr;
  int number_ = 0;
  // Set by a screen that this mode does not have (no picture then).
  bool skip_ = false;
  std::vector<std::string> failed_;
};

namespace {

// What the reader makes of a small daily puzzle's PDF: a 5 × 5 grid, its clues (two of
// them unread), the header and no answers.
PdfPuzzle tourPdfPuzzle() {
  PdfPuzzle p;
  p.width = 5;
  p.height = 5;
  const std::string shape = "....#.......#.......#....";
  p.circles.assign(25, false);
  p.numbers.assign(25, 0);
  auto open = [&](int r, int c) {
    return r >= 0 && c >= 0 && r < 5 && c < 5 && shape[r * 5 + c] == '.';
  };
  const char* across[] = {"Feline pets", "", "Grape grower's place", "Poet's before", "Rests"};
  const char* down[] = {"Taxi", "Peruvian city", "Atlas pages", "", "Wet ground", "Tree liquid"};
  int number = 0, a = 0, d = 0;
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      p.black.push_back(!open(r, c));
      if (!open(r, c)) continue;
      const bool startsAcross = !open(r, c - 1) && open(r, c + 1);
      const bool startsDown = !open(r - 1, c) && open(r + 1, c);
      if (!startsAcross && !startsDown) continue;
      p.numbers[std::size_t(r * 5 + c)] = ++number;
      if (startsAcross) p.across.emplace_back(number, across[a++ % 5]);
      if (startsDown) p.down.emplace_back(number, down[d++ % 6]);
    }
  }
  p.shades[12 - 6] = 0.85;
  p.circles[18] = true;
  p.title = "Daily Crossword";
  p.author = "Ann Lee";
  p.copyright = "\u00A9 2024 Quillet Press";
  p.dateText = "Sunday, January 7, 2024";
  p.missing = {"6 Across", "9 Down"};
  return p;
}

}  // namespace

void Tour::screen(const std::string& name, const std::function<bool()>& open,
                  const std::function<void()>& close) {
  const std::string numbered = (number_ < 10 ? "0" : "") + std::to_string(number_) + "-" + name;
  ++number_;
  if (!o_.only.empty() && name.find(o_.only) == std::string::npos) return;
  // A page that asked for more room made the window wider: each screen starts at the
  // mode's size again.
  window_.resize(o_.width, o_.height);
  settle();
  const std::size_t depth = navigator().depth();
  const int before = warnings;
  std::fprintf(stderr, "tour: %s\n", numbered.c_str());
  bool opened = false;
  try {
    opened = open();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tour: %s threw: %s\n", name.c_str(), e.what());
  }
  settle();
  if (!opened) {
    failed_.push_back(name + " (did not open)");
  } else if (skip_) {
    skip_ = false;
  } else if (o_.pictures && !capture(o_.out / (numbered + ".png"))) {
    failed_.push_back(name + " (no picture)");
  }
  if (close) close();
  closeOthers();
  while (navigator().depth() > depth && navigator().canPop()) navigator().pop();
  settle();
  // A dialog that hid under a page it opened comes back once that page is gone.
  closeOthers();
  if (warnings > before) failed_.push_back(name + " (warnings)");
}

// Every dialog that is still open goes (an owner closing it), so do menus and bars.
void Tour::closeOthers() {
  // One at a time: closing one may take others with it.
  for (int round = 0; round < 12; ++round) {
    Gtk::Window* other = nullptr;
    for (Gtk::Window* w : shownWindows()) {
      if (w != &window_) other = w;
    }
    if (!other) return;
    if (auto* dialog = dynamic_cast<Gtk::Dialog*>(other)) {
      dialog->response(Gtk::RESPONSE_NONE);
    } else if (auto* picker = dynamic_cast<MarkerPicker*>(other)) {
      picker->finish(std::nullopt);
    } else if (other->get_name() == "puzzle-intro-route") {
      if (auto* start = named<Gtk::Button>(*other, "puzzle-intro-start")) start->clicked();
    } else {
      other->hide();
    }
    settle();
  }
}

bool Tour::setStreamerMode(bool on) {
  // What the settings' switch does: the setting changed and saved, which tells every
  // screen that shows it.
  settings_->streamerMode = on;
  try {
    settings_->save();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tour: the settings were not saved: %s\n", e.what());
    return false;
  }
  settle();
  return true;
}

int Tour::run() {
  library_ = state_ / "library";
  fs::create_directories(library_);
  const fs::path fixtures = QUILLET_TOUR_FIXTURES;
  puzzle_ = state_ / "Daily puzzle.puz";
  fs::copy_file(fixtures / "ipuz" / "written" / "daily.puz", puzzle_);
  notPuzzle_ = state_ / "notes.puz";
  std::ofstream(notPuzzle_) << "shopping list: eggs, flour";

  settings_ = Settings::live();
  settings_->themeMode = o_.theme;
  settings_->language = o_.lang;
  settings_->playerName = "Ada";

  auto desktop = Gtk::Settings::get_default();
  desktop->property_gtk_xft_dpi() = 96 * 1024 * o_.scale;
  // Pictures of still screens: no transition is caught half-way.
  desktop->property_gtk_enable_animations() = false;

  window_.set_title("QUILLET");
  window_.set_default_size(o_.width, o_.height);
  window_.set_size_request(std::min(o_.width, 400), 560);
  app_ = Gtk::make_managed<QuilletApp>();
  window_.add(*app_);
  window_.show_all();
  window_.move(0, 0);
  if (!waitFor([&] { return window_.get_mapped(); })) {
    std::fprintf(stderr, "tour: the window did not open\n");
    return 2;
  }
  settle();

  shell();
  imports();
  pages();
  stats();
  solving();
  feedScreens();
  accounts();
  casting();
  party();
  joinScreens();

  for (const std::string& f : failed_) std::fprintf(stderr, "tour: FAILED %s\n", f.c_str());
  std::fprintf(stderr, "tour: %d screens, %zu failed, %d warnings\n", number_, failed_.size(),
               warnings);
  window_.remove();
  drain();
  return failed_.empty() && warnings == 0 ? 0 : 1;
}

void Tour::shell() {
  screen("splash", [] { return true; });
  // Play: the home page on an empty library folder stays for the rest.
  auto* splash = find<SplashPage>(page());
  if (!splash) {
    failed_.push_back("splash (not found)");
    return;
  }
  settings_->libraryPath = library_.string();
  splash->play();
  settle();
  auto home = [&] { return find<HomePage>(page()); };
  screen("home-empty",
         [&] { return waitFor([&] { return home() && home()->bodyShown() == "empty"; }); });
  screen(
      "home-drop",
      [&] {
        if (!home()) return false;
        home()->state().dragging = true;
        home()->rebuild();
        return true;
      },
      [&] {
        if (!home()) return;
        home()->state().dragging = false;
        home()->rebuild();
      });
  fs::copy_file(puzzle_, library_ / puzzle_.filename());
  if (home()) home()->state().rescan().detach();
  screen("home", [&] { return waitFor([&] { return home() && home()->bodyShown() == "list"; }); });

  // A puzzle that came without its answers: its row menu offers the solution PDF, which
  // starts with the file chooser.
  const std::string bare = "Sunday puzzle";
  auto listed = [&](const std::string& name) {
    if (!home()) return false;
    const auto& entries = home()->state().entries;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& e) { return e.name == name; });
  };
  try {
    files::writeAtomic(library_ / (bare + ".puz"), pdf_to_puz::toPuz(tourPdfPuzzle()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tour: %s\n", e.what());
  }
  if (home()) home()->state().rescan().detach();
  waitFor([&] { return listed(bare); });
  screen("home-row-menu-solution", [&] { return home() && openRowMenu(*home(), bare); });
  auto entryNamed = [&](const std::string& name) -> std::optional<Entry> {
    if (!home()) return std::nullopt;
    for (const Entry& e : home()->state().entries) {
      if (e.name == name) return e;
    }
    return std::nullopt;
  };
  homeFilters(bare);
  screen("home-solution-chooser", [&] {
    const std::optional<Entry> entry = entryNamed(bare);
    if (!entry) return false;
    home()->state().importSolution(*entry).detach();
    return waitShown<Gtk::FileChooserDialog>() != nullptr;
  });
  screen("home-mark-wrong", [&] {
    const ConfirmQuestion q = markWrongQuestion();
    ConfirmDialog::ask(window_, {q.icon, q.title, q.body, q.confirmLabel, std::nullopt},
                       [](bool) {});
    return waitShown<ConfirmDialog>() != nullptr;
  });
  // Deleting asks first, one puzzle or the selection (closing the question keeps them).
  screen("home-delete", [&] {
    const std::optional<Entry> entry = entryNamed(bare);
    if (!entry) return false;
    home()->state().remove(*entry).detach();
    return waitShown<ConfirmDialog>() != nullptr;
  });
  screen(
      "home-delete-selected",
      [&] {
        if (!home()) return false;
        for (const Entry& e : home()->state().entries) home()->state().selected.insert(e.name);
        home()->rebuild();
        home()->state().deleteSelected().detach();
        return waitShown<ConfirmDialog>() != nullptr;
      },
      [&] {
        if (home()) home()->state().clearSelection();
      });
  // The rest of the tour has the one puzzle it had.
  std::error_code gone;
  fs::remove(library_ / (bare + ".puz"), gone);
  fs::remove(library_ / (datedName() + ".puz"), gone);
  if (home()) home()->state().rescan().detach();
  waitFor([&] { return !listed(bare) && !listed(datedName()); });
}

// The library's row menu, its info dialog, the filter bar's menus, the date-range picker and
// the selection, on a library of three puzzles (two of them dated, one of them `bare`).
void Tour::homeFilters(const std::string& bare) {
  auto home = [&] { return find<HomePage>(page()); };
  try {
    PdfPuzzle dated = tourPdfPuzzle();
    dated.title = "Saturday Crossword";
    dated.dateText = "Saturday, January 6, 2024";
    dated.across[0].second = "House cats";
    files::writeAtomic(library_ / (datedName() + ".puz"), pdf_to_puz::toPuz(dated));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tour: %s\n", e.what());
  }
  if (home()) home()->state().rescan().detach();
  // The list shows the three once the scan has read them and the page has been rebuilt.
  waitFor([&] {
    if (!home() || home()->state().entries.size() != 3) return false;
    return home_filters::pickerBounds(home()->state().entries).has_value();
  });
  const std::string daily = puzzle_.stem().string();
  screen("home-row-menu", [&] { return home() && openRowMenu(*home(), daily); });
  screen("home-row-info", [&] {
    if (!home()) return false;
    for (const Entry& e : home()->state().entries) {
      if (e.name == daily) home()->showInfo(e);
    }
    return waitShown<HomeInfoDialog>() != nullptr;
  });
  // A chip's menu, opened as its press opens it and closed after the picture.
  auto filters = [&] { return home() ? find<FilterBar>(*home()) : nullptr; };
  using MenuOf = home_filters::ChoiceMenu& (FilterBar::*)();
  using ChipOf = home_filters::HomeChip& (FilterBar::*)();
  auto chipMenu = [&](const char* name, ChipOf chip, MenuOf menu) {
    screen(
        name,
        [&, chip, menu] {
          FilterBar* bar = filters();
          if (!bar) return false;
          (bar->*chip)().button().clicked();
          return waitFor([&] { return (bar->*menu)().shown(); });
        },
        [&, menu] {
          if (FilterBar* bar = filters()) (bar->*menu)().close();
        });
  };
  chipMenu("home-filter-feed-menu", &FilterBar::feedChip, &FilterBar::feedMenu);
  chipMenu("home-filter-rating-menu", &FilterBar::ratingChip, &FilterBar::ratingMenu);
  chipMenu("home-filter-sort-menu", &FilterBar::sortChip, &FilterBar::sortMenu);
  screen("home-date-range", [&] {
    FilterBar* bar = filters();
    if (!bar) return false;
    bar->dateChip().button().clicked();
    return waitShown<RangePickerDialog>() != nullptr;
  });
  // Two puzzles ticked: the selection bar (under the list when narrow, over it when wide).
  screen(
      "home-selection",
      [&] {
        if (!home()) return false;
        home()->state().selected = {daily, bare};
        home()->rebuild();
        return waitFor([&] {
          auto* bar = find<SelectionBar>(*home());
          return bar && bar->get_mapped() && !home()->rebuildPending();
        });
      },
      [&] {
        if (home()) home()->state().clearSelection();
      });
}

void Tour::imports() {
  // Adding puzzles asks for the folder first while none is set.
  settings_->libraryPath.reset();
  // Adding puzzles: the folder first, then the files, then the summary.
  Gtk::FileChooserDialog* files = nullptr;
  screen(
      "add-folder-chooser",
      [&] {
        pickAndImport(window_).detach();
        return waitShown<Gtk::FileChooserDialog>() != nullptr;
      },
      [&] {
        auto* folders = shown<Gtk::FileChooserDialog>();
        if (!folders) return;
        folders->set_current_folder(library_.string());
        waitFor([&] { return folders->get_current_folder() == library_.string(); });
        folders->response(Gtk::RESPONSE_ACCEPT);
        waitFor([&] {
          files = shown<Gtk::FileChooserDialog>();
          return files && files->get_action() == Gtk::FILE_CHOOSER_ACTION_OPEN;
        });
      });
  // With the folder chosen, adding goes straight to the files.
  screen("add-files-chooser", [&] {
    pickAndImport(window_).detach();
    return waitFor([&] {
      files = shown<Gtk::FileChooserDialog>();
      return files && files->get_action() == Gtk::FILE_CHOOSER_ACTION_OPEN;
    });
  });
  screen("add-summary", [&] {
    showSummaryBar(window_, importSummary(ImportResult{}, t()));
    return waitFor([] {
      for (Gtk::Window* w : shownWindows()) {
        if (w->get_style_context()->has_class("quillet-message-bar")) return true;
      }
      return false;
    });
  });
  screen("add-summary-details", [&] {
    showSummaryBar(window_, t().importSkippedLine("cover.png", t().formatNotOpened()),
                   t().homeImportDetails(), [] {});
    return waitFor([] {
      for (Gtk::Window* w : shownWindows()) {
        if (w->get_style_context()->has_class("quillet-message-bar")) return true;
      }
      return false;
    });
  });
  screen("add-progress", [&] {
    runDialog(std::make_unique<ProgressDialog>(window_, t().homeAddingPuzzles(3)), [](int) {
      return false;
    }).detach();
    return waitShown<ProgressDialog>() != nullptr;
  });
  screen("add-passphrase", [&] {
    askPassphrase(window_, std::nullopt).detach();
    return waitShown<PasswordDialog>() != nullptr;
  });
  screen("add-passphrase-wrong", [&] {
    askPassphrase(window_, t().homeWrongPassphrase()).detach();
    return waitShown<PasswordDialog>() != nullptr;
  });
  screen("add-skipped", [&] {
    ImportResult result;
    result.skip("cover.png", Why::notOpened);
    result.skip("week.zip", Why::damagedArchive);
    result.skip("huge.puz", Why::fileTooLarge);
    result.skip("Wochenend-Rätsel-2024-12-14.xd", Why::xdNoGrid);
    result.skip("Samstagsrätsel der Wochenendausgabe vom 14. Dezember 2024.ipuz",
                Why::notReadableIpuz);
    showSkipped(window_, result).detach();
    return waitShown<SkippedFilesDialog>() != nullptr;
  });

  // The library folder: the welcome form of a first start, and the later form with its
  // error line.
  screen("library-folder-welcome", [&] {
    askLibraryFolder(window_, settings::defaultLibraryPath().string(), true).detach();
    return waitShown<LibraryFolderDialog>() != nullptr;
  });
  screen("library-folder-error", [&] {
    askLibraryFolder(window_, (notPuzzle_ / "Puzzles").string(), false).detach();
    auto* dialog = waitShown<LibraryFolderDialog>();
    if (!dialog) return false;
    dialog->accept();
    return dialog->errorLine().get_visible();
  });

  // Printing: the chooser, then the preview of the puzzle picked.
  screen("print-chooser", [&] {
    pickAndPrint(page()).detach();
    return waitShown<Gtk::FileChooserDialog>() != nullptr;
  });
  screen("print-preview", [&] {
    pickAndPrint(page()).detach();
    auto* chooser = waitShown<Gtk::FileChooserDialog>();
    if (!chooser || !pick(*chooser, puzzle_)) return false;
    chooser->response(Gtk::RESPONSE_ACCEPT);
    return waitFor([&] { return find<PrintPreviewPage>(page()) != nullptr; });
  });

  // A puzzle read from a printable PDF, on the page that asks before it is added.
  screen("pdf-confirm", [&] {
    pdf_confirm_page::confirm(Watched<Gtk::Widget>(page()),
                              std::make_shared<PdfPuzzle>(tourPdfPuzzle()), "Daily crossword.pdf",
                              {})
        .detach();
    return waitFor([&] { return find<PdfConfirmPage>(page()) != nullptr; });
  });
  // The same page once the answers PDF was imported: checking is on.
  screen("pdf-confirm-answers", [&] {
    const PdfPuzzle puzzle = tourPdfPuzzle();
    SolutionGrid grid;
    grid.width = puzzle.width;
    grid.height = puzzle.height;
    for (std::size_t i = 0; i < puzzle.black.size(); ++i) {
      grid.shape += puzzle.black[i] ? '#' : '.';
      grid.letters.push_back(puzzle.black[i] ? "" : std::string(1, char('A' + i % 26)));
    }
    PdfRead read;
    read.solutions = {grid};
    PickAnswers pick = [read]() -> Task<std::optional<PdfRead>> { co_return read; };
    pdf_confirm_page::confirm(Watched<Gtk::Widget>(page()), std::make_shared<PdfPuzzle>(puzzle),
                              "Daily crossword.pdf", pick)
        .detach();
    PdfConfirmPage* confirm = nullptr;
    if (!waitFor([&] { return (confirm = find<PdfConfirmPage>(page())) != nullptr; })) return false;
    confirm->importSolution();
    return waitFor([&] { return confirm->answersAdded(); });
  });
  pdfScreens();
}

// The rest of the PDF import: the confirm page scrolled to its end, its dialogs, and the
// import's own dialogs around it.
void Tour::pdfScreens() {
  auto openConfirm = [&](PickAnswers pick) -> PdfConfirmPage* {
    pdf_confirm_page::confirm(Watched<Gtk::Widget>(page()),
                              std::make_shared<PdfPuzzle>(tourPdfPuzzle()), "Daily crossword.pdf",
                              std::move(pick))
        .detach();
    PdfConfirmPage* confirm = nullptr;
    waitFor([&] { return (confirm = find<PdfConfirmPage>(page())) != nullptr; });
    return confirm;
  };
  // Where the page's actions and the answers card are when the page is longer than the
  // window (it is not at every size: then there is no picture).
  screen("pdf-confirm-end", [&] {
    PdfConfirmPage* confirm = openConfirm({});
    if (!confirm) return false;
    settle();
    auto* body = find<PageBody>(*confirm);
    if (!body) return false;
    Glib::RefPtr<Gtk::Adjustment> v = body->get_vadjustment();
    if (v->get_upper() <= v->get_page_size()) {
      skip_ = true;
      return true;
    }
    v->set_value(v->get_upper() - v->get_page_size());
    return true;
  });
  screen("pdf-confirm-day-picker", [&] {
    PdfConfirmPage* confirm = openConfirm({});
    if (!confirm) return false;
    confirm->pickDay();
    return waitShown<DayPickerDialog>() != nullptr;
  });
  // The answers PDF is picked with the program's own chooser.
  screen("pdf-confirm-answers-chooser", [&] {
    PdfConfirmPage* confirm = openConfirm([this] {
      return pdf_confirm_page::pickAndReadPdf(Watched<Gtk::Widget>(page()),
                                              pdf_import_flow::safeReader());
    });
    if (!confirm) return false;
    confirm->importSolution();
    return waitShown<Gtk::FileChooserDialog>() != nullptr;
  });
  // Answers for another grid: the card says they do not fit.
  screen("pdf-confirm-answers-unfit", [&] {
    SolutionGrid grid;
    grid.width = 3;
    grid.height = 3;
    grid.shape = ".........";
    grid.letters.assign(9, "A");
    PdfRead read;
    read.solutions = {grid};
    PdfConfirmPage* confirm =
        openConfirm([read]() -> Task<std::optional<PdfRead>> { co_return read; });
    if (!confirm) return false;
    confirm->importSolution();
    return waitFor([&] { return confirm->answersProblem().has_value(); });
  });
  // The import's dialogs, as it shows them over the library.
  const AppLocalizations& m = t();
  auto screens = [&] {
    return pdf_import_flow::screensOver(Watched<Gtk::Widget>(page()),
                                        pdf_import_flow::safeReader());
  };
  screen("pdf-reading", [&] {
    pdf_import_flow::FlowScreens shown = screens();
    shown.showProgress(m.pdfImportReading(2));
    return waitShown<ProgressDialog>() != nullptr;
  });
  screen("pdf-which-puzzle", [&] {
    PdfPuzzle sunday = tourPdfPuzzle();
    PdfPuzzle monday = tourPdfPuzzle();
    monday.dateText = "Monday, January 8, 2024";
    screens()
        .whichPuzzle(
            m.pdfImportWhichPuzzle("Answers January.pdf"),
            {pdf_import_flow::candidateLabel(sunday), pdf_import_flow::candidateLabel(monday)})
        .detach();
    return waitFor([] {
      for (Gtk::Window* w : shownWindows()) {
        if (w->get_name() == "pdf-which-puzzle") return true;
      }
      return false;
    });
  });
  screen("pdf-problem", [&] {
    screens()
        .showProblem(m.pdfImportErrorTitle("Scanned page.pdf"),
                     pdf_import_flow::pdfProblemText(m, PdfProblem("scan")))
        .detach();
    return waitFor([] {
      for (Gtk::Window* w : shownWindows()) {
        if (w->get_name() == "pdf-problem") return true;
      }
      return false;
    });
  });
}

void Tour::pages() {
  screen("about", [&] {
    openAboutPage(page(), settings_);
    return waitFor([&] { return find<AboutPage>(page()) != nullptr; });
  });
  screen("licences", [&] {
    navigator().push(*Gtk::make_managed<BackKeys>(*Gtk::make_managed<LicencesPage>()));
    return find<LicencesPage>(page()) != nullptr;
  });
  screen("playtesters", [&] {
    navigator().push(*Gtk::make_managed<BackKeys>(*Gtk::make_managed<PlaytestersPage>()));
    return find<PlaytestersPage>(page()) != nullptr;
  });
  screen("whats-new", [&] {
    const std::vector<WhatsNew> notes = WhatsNew::load();
    if (notes.empty()) return false;
    showWhatsNew(page(), notes.front());
    return waitShown<WhatsNewDialog>() != nullptr;
  });
  screen("unofficial-sources", [&] {
    unofficial_dialog::setUnofficialFeeds(page(), settings_, true).detach();
    return waitShown<UnofficialDisclaimerDialog>() != nullptr;
  });
  screen("themes", [&] {
    navigator().push(*Gtk::make_managed<BackKeys>(*Gtk::make_managed<ThemesPage>(settings_)));
    return find<ThemesPage>(page()) != nullptr;
  });
  screen("keyboard", [&] {
    navigator().push(*makeKeyboardPage(settings_, {}, false));
    return find<KeyboardPage>(page()) != nullptr;
  });
  screen("keyboard-style", [&] {
    StyleDialog::ask(window_, KeyPreset::quillet, [](std::optional<KeyPreset>) {});
    return waitShown<StyleDialog>() != nullptr;
  });
  screen("keyboard-choice", [&] {
    for (const KeyOption& option : keyOptions(settings_->keymap, t())) {
      if (!option.choices) continue;
      ChoiceDialog::ask(window_, option, [](std::optional<Json>) {});
      return waitShown<ChoiceDialog>() != nullptr;
    }
    return false;
  });
  screen("keyboard-capture", [&] {
    KeyCaptureDialog::ask(window_, settings_->keymap, KeyAction::moveLeft,
                          [](std::optional<KeyChord>) {});
    return waitShown<KeyCaptureDialog>() != nullptr;
  });
  screen("keyboard-action", [&] {
    ActionDialog::open(window_, settings_->keymap, KeyAction::moveLeft, [] {});
    return waitShown<ActionDialog>() != nullptr;
  });
  for (SettingsGroup group : kSettingsGroups) {
    screen("settings-" + std::string(settingsGroupId(group)), [&] {
      showSolverSettings(page(), settings_, true, {}, group).detach();
      return waitFor([] { return openSettingsDialog() != nullptr; });
    });
  }
}

namespace {

// A solve log of the last months: a daily feed with a live streak (broken once before),
// a Sunday feed solved most weeks and a feed whose streak counts per weekday.
std::string statsLog(Day today) {
  std::string text = R"({"version":1,"backfilled":true,"solves":[)";
  int n = 0;
  auto add = [&](const char* feed, Day day, int seconds, bool clean, int size) {
    Solve solve;
    solve.key = "tour" + std::to_string(n++);
    solve.day = day;
    solve.date = day;
    solve.feeds = {feed};
    solve.at = stats::localZone().midnightOf(day) + (8 + n % 12) * 3'600'000LL;
    solve.seconds = seconds;
    solve.clean = clean;
    solve.width = size;
    solve.height = size;
    if (n > 1) text += ',';
    solve.appendJson(text);
  };
  for (int i = 140; i >= 0; --i) {
    if (i == 19 || (i > 19 && i % 3 == 0)) continue;
    add("daily-mini", streaks::addDays(today, -i), 70 + (i * 37) % 160, i % 4 != 0, 5);
  }
  const Day sunday = streaks::addDays(streaks::weekStart(today), -1);
  for (int week = 15; week >= 0; --week) {
    if (week == 9) continue;
    add("sunday-big", streaks::addDays(sunday, -7 * week), 1500 + (week * 113) % 1400,
        week % 3 != 0, 21);
  }
  for (int i = 60; i >= 1; i -= 4) {
    add("cryptic", streaks::addDays(today, -i), 900 + (i * 71) % 900, i % 8 != 0, 15);
  }
  text += R"(],"streaks":{"daily-mini":{"v":{"kind":"daily"},"t":1},)"
          R"("cryptic":{"v":{"kind":"weekday"},"t":1}}})";
  return text;
}

PuzzleSource tourFeed(const char* id, const char* name) {
  PuzzleSource source;
  source.id = id;
  source.name = name;
  source.kind = SourceKind::rss;
  source.url = std::string("https://") + id + ".example/feed.xml";
  source.custom = true;
  return source;
}

}  // namespace

void Tour::stats() {
  auto sources = SourcesState::live();
  const std::vector<PuzzleSource> before = sources->custom;
  for (auto [id, name] : {std::pair{"daily-mini", "Daily Mini"},
                          {"sunday-big", "Sunday Big"},
                          {"cryptic", "The Weekday Cryptic"}}) {
    sources->custom.push_back(tourFeed(id, name));
  }
  auto store = std::make_unique<StatsStore>(StatsStore::defaultFile());
  store->readText(statsLog(stats_page::today()));
  StatsStore::setLive(std::move(store));
  // The page builds once more when it first gets its width (a wide window lays it out in
  // two columns): the state it shows is kept until the picture is taken, and its menus are
  // opened on the page as laid out.
  auto open = [&](std::optional<std::string> feed) {
    stats_page::openStats(page(), settings_, std::move(feed)).detach();
    if (!waitFor([&] { return find<StatsPage>(page()) != nullptr; })) return false;
    settle();
    return true;
  };
  // The button is found by name at each step: a page rebuilt meanwhile has made it anew.
  const char* menuName = nullptr;
  auto openMenu = [&](const char* name) {
    menuName = name;
    auto* menu = named<Gtk::MenuButton>(page(), name);
    if (!menu) return false;
    click(*menu);
    return waitFor([&] {
      auto* shown = named<Gtk::MenuButton>(page(), name);
      return shown && shown->get_popup() && shown->get_popup()->get_mapped();
    });
  };
  auto closeMenu = [&] {
    if (auto* menu = menuName ? named<Gtk::MenuButton>(page(), menuName) : nullptr)
      menu->set_active(false);
    menuName = nullptr;
  };
  auto setStreak = [&] {
    if (!open(std::string("daily-mini"))) return false;
    auto* set = named<Gtk::Button>(page(), "stats-set-streak");
    if (!set) return false;
    set->clicked();
    return waitShown<SetStreakDialog>() != nullptr;
  };

  screen("stats", [&] { return open(std::nullopt); });
  screen(
      "stats-feed-menu", [&] { return open(std::nullopt) && openMenu("stats-feed"); }, closeMenu);
  screen("stats-feed", [&] { return open(std::string("daily-mini")); });
  screen(
      "stats-kind-menu", [&] { return open(std::string("daily-mini")) && openMenu("stats-kind"); },
      closeMenu);
  screen("stats-weekday-kind", [&] { return open(std::string("cryptic")); });
  screen("stats-set-streak", setStreak);
  screen("stats-set-streak-refused", [&] {
    if (!setStreak()) return false;
    auto* dialog = shown<SetStreakDialog>();
    dialog->count().set_text("twelve");
    dialog->count().activate();
    return waitFor([&] { return dialog->error().get_visible(); });
  });
  screen("stats-day-picker", [&] {
    if (!setStreak()) return false;
    shown<SetStreakDialog>()->asOf().clicked();
    return waitShown<DayPickerDialog>() != nullptr;
  });
  screen(
      "stats-hand-set",
      [&] {
        StatsStore::live().setOverride("daily-mini", 250,
                                       streaks::addDays(stats_page::today(), -30));
        return open(std::string("daily-mini"));
      },
      [&] { StatsStore::live().clearOverride("daily-mini"); });
  screen(
      "stats-off",
      [&] {
        settings_->statsOn = false;
        return open(std::nullopt);
      },
      [&] { settings_->statsOn = true; });
  std::unique_ptr<StatsStore> full;
  screen(
      "stats-empty",
      [&] {
        full = std::make_unique<StatsStore>(StatsStore::defaultFile());
        full->readText(statsLog(stats_page::today()));
        StatsStore::setLive(std::make_unique<StatsStore>(state_ / "empty-stats.json"));
        return open(std::nullopt);
      },
      [&] {
        if (full) StatsStore::setLive(std::move(full));
      });
  // A solve finished while the page is open shows on it.
  screen("stats-solved", [&] {
    if (!open(std::nullopt)) return false;
    auto* shownPage = find<StatsPage>(page());
    const std::size_t builds = shownPage->builds();
    Solve solve;
    solve.key = "tour-solved";
    solve.day = stats_page::today();
    solve.date = solve.day;
    solve.feeds = {"sunday-big"};
    solve.at = stats::nowMs();
    solve.seconds = 1260;
    solve.clean = true;
    solve.width = 21;
    solve.height = 21;
    StatsStore::live().record(solve);
    return waitFor([&] { return shownPage->builds() > builds; });
  });
  sources->custom = before;
  // The screens after these start from no log, as before them.
  StatsStore::setLive(nullptr);
  std::error_code gone;
  fs::remove(StatsStore::defaultFile(), gone);
}

void Tour::solving() {
  // The solving screen opens with the puzzle's intro card when the puzzle has a note.
  screen("solver-intro", [&] {
    openPuzzleFile(navigator(), puzzle_);
    return waitFor([&] { return solver() != nullptr; });
  });
  // From here on the solving screen stays below each screen.
  openPuzzleFile(navigator(), puzzle_);
  settle();
  closeOthers();
  SolverPage* page = solver();
  if (!page) {
    failed_.push_back("solver (did not open)");
    return;
  }
  screen("solver", [] { return true; });
  // A menu of the header: opened as a click opens it, closed again after the picture. The
  // button is found again at each step: a header rebuilt meanwhile has made it anew.
  std::function<bool(Gtk::MenuButton&)> menuWhich;
  auto findMenu = [&] { return menuWhich ? find<Gtk::MenuButton>(*page, menuWhich) : nullptr; };
  auto openMenu = [&](const std::function<bool(Gtk::MenuButton&)>& which) {
    menuWhich = which;
    Gtk::MenuButton* menu = findMenu();
    if (!menu) {
      menuWhich = nullptr;
      std::fprintf(stderr, "tour: this layout has no such menu\n");
      skip_ = true;
      return true;
    }
    click(*menu);
    return waitFor([&] {
      Gtk::MenuButton* shown = findMenu();
      return shown && ((shown->get_popup() && shown->get_popup()->get_mapped()) ||
                       (shown->get_popover() && shown->get_popover()->get_mapped()));
    });
  };
  auto closeMenu = [&] {
    if (Gtk::MenuButton* menu = findMenu()) menu->set_active(false);
    menuWhich = nullptr;
  };
  screen(
      "solver-overflow-menu",
      [&] { return openMenu([](Gtk::MenuButton& b) { return b.get_name() == "header-menu"; }); },
      closeMenu);
  screen(
      "solver-assist-menu",
      [&] {
        return openMenu([](Gtk::MenuButton& b) {
          return b.get_name() != "header-menu" &&
                 b.get_style_context()->has_class("solver-header-button");
        });
      },
      closeMenu);
  screen("solver-settings", [&] {
    auto* button = find<Gtk::Button>(
        *page, [&](Gtk::Button& b) { return b.get_tooltip_text() == t().commonSettings(); });
    if (!button) return false;
    button->clicked();
    return waitFor([] { return openSettingsDialog() != nullptr; });
  });
  screen("how-to-play", [&] {
    showPlayHelp(
        window_, page->layout() != SolverPage::Layout::wide, settings_->howToPlayInTopBar,
        [](bool) {}, [] {}, false);
    return waitFor([&] { return shownWindows().size() > 1; });
  });
  screen("shortcuts", [&] {
    showShortcuts(window_, settings_->keymap, [] {});
    return waitShown<ShortcutsDialog>() != nullptr;
  });
  auto openInfo = [&] {
    auto* title = named<Gtk::EventBox>(*page, "header-title");
    if (!title) return false;
    GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
    event->button.button = 1;
    event->button.window = GDK_WINDOW(g_object_ref(window_.get_window()->gobj()));
    gboolean handled = FALSE;
    g_signal_emit_by_name(title->gobj(), "button-release-event", event, &handled);
    gdk_event_free(event);
    return waitFor([&] { return shownWindows().size() > 1; });
  };
  screen("puzzle-info", openInfo);
  // The Advanced section open, for a puzzle taken from a web page.
  screen(
      "puzzle-info-advanced",
      [&] {
        SourcesState::live()->rememberPage(page->game().puz().key(),
                                           "https://puzzles.example/crosswords/2024-03-05.html");
        puzzleInfoAdvancedOpen() = true;
        return openInfo();
      },
      [&] {
        SourcesState::live()->pages.erase(page->game().puz().key());
        puzzleInfoAdvancedOpen() = false;
      });
  screen("puzzle-intro", [&] {
    // From a feed, whose chip carries the feed's badge.
    LibraryFeed feed;
    feed.id = "city-crossword";
    feed.name = "City Crossword";
    feed.language = "en";
    feed.country = "gb";
    showPuzzleIntro(*page, page->game().puz(), std::nullopt, feed, false).detach();
    return waitFor([&] { return shownWindows().size() > 1; });
  });
  screen("own-grid", [&] {
    OwnGridChoiceDialog::ask(window_, 2).detach();
    return waitShown<OwnGridChoiceDialog>() != nullptr;
  });
  screen("marker-picker", [&] {
    showMarkerPicker(window_, MarkerRect{120, 160, 320, 48}, {}, [](std::optional<ClueMarker>) {});
    return waitShown<MarkerPicker>() != nullptr;
  });
  screen("go-to-clue", [&] {
    askClueNumber(
        window_, [](std::string_view, std::string_view, std::string_view) { return false; },
        [](bool) {});
    return waitShown<ClueNumberDialog>() != nullptr;
  });
  screen(
      "ask-a-friend",
      [&] {
        page->assists().askFriend().detach();
        return waitFor([&] { return page->messageBar().showing(); });
      },
      [&] { page->messageBar().dismiss(); });
  screen("rate", [&] {
    RateDialog::Options options;
    options.title = t().homeRateTitle();
    options.message = t().homeRateMessage(page->game().puz().title());
    options.stars = 4;
    options.cancelable = true;
    RateDialog::ask(window_, options).detach();
    return waitShown<RateDialog>() != nullptr;
  });
  screen("finish", [&] {
    page->finish().solved().detach();
    return waitFor([&] { return page->finish().finishDialog() != nullptr; });
  });
  screen("share-card", [&] {
    page->finish().solved().detach();
    if (!waitFor([&] { return page->finish().finishDialog() != nullptr; })) return false;
    page->finish().finishDialog()->response(RateDialog::shareResponse);
    return waitShown<ShareCardDialog>() != nullptr;
  });
}

namespace {

PuzzleSource directoryFeed(std::string id, std::string name, std::string by, std::string about,
                           std::string lang = "en", std::string country = "gb",
                           std::string label = {}) {
  return PuzzleSource{.id = id,
                      .name = std::move(name),
                      .url = "https://" + id + ".example/feed.xml",
                      .by = std::move(by),
                      .about = std::move(about),
                      .label = std::move(label),
                      .lang = std::move(lang),
                      .country = std::move(country)};
}

// A catalogue of the directory's kinds of feeds: two categories (one feed in both), feeds
// in German and French, a labelled one, and two unofficial feeds.
SiteCatalog tourCatalog() {
  SiteCatalog site;
  const PuzzleSource mini = directoryFeed("morning-mini", "Morning Mini", "The Daily Courier",
                                          "A five-by-five to start the day.", "en", "gb", "Mini");
  site.directory = {
      DirectoryCategory{
          "daily",
          "Daily puzzles",
          "New every morning, from papers and independent setters.",
          {mini,
           directoryFeed("city-crossword", "City Crossword", "City Press",
                         "A full-size crossword on weekdays."),
           directoryFeed("raetsel-heute", "Rätsel heute", "Morgenblatt",
                         "Jeden Tag ein neues Kreuzworträtsel.", "de", "de"),
           directoryFeed("mots-du-jour", "Mots du jour", "", "Une grille par jour.", "fr", "fr")}},
      DirectoryCategory{"cryptic",
                        "Cryptic",
                        "",
                        {directoryFeed("weekend-cryptic", "The Weekend Cryptic", "Ann Setter",
                                       "Cryptic clues for Saturday mornings.", "en", "gb", "Hard"),
                         mini}},
  };
  for (auto [id, name, lang, country] :
       {std::tuple{"side-street", "Side Street Puzzles", "en", "us"},
        std::tuple{"kreuz-und-quer", "Kreuz und quer", "de", "de"}}) {
    PuzzleSource source =
        directoryFeed(id, name, "A hobby site", "Puzzles from elsewhere.", lang, country);
    source.unofficial = true;
    source.support = "https://" + std::string(id) + ".example/support";
    site.unofficial.push_back(std::move(source));
  }
  return site;
}

}  // namespace

void Tour::feedScreens() {
  auto sources = SourcesState::live();
  sources->applyCatalog(tourCatalog(), std::chrono::system_clock::now());
  sources->addFromDirectory(tourCatalog().directory[0].sources[1]);
  if (!settings_->isFavoriteFeed("city-crossword")) settings_->toggleFavoriteFeed("city-crossword");
  auto open = [&] {
    directory_page::openDirectory(page(), sources).detach();
    return waitFor([&] { return find<DirectoryPage>(page()) != nullptr; });
  };
  screen("directory", [&] {
    if (!open()) return false;
    auto* directory = find<DirectoryPage>(page());
    const SiteCatalog catalog = tourCatalog();
    for (const PuzzleSource& feed : catalog.directory[1].sources) directory->toggle(feed);
    return true;
  });
  screen("directory-search", [&] {
    if (!open()) return false;
    find<DirectoryPage>(page())->searchField().set_text("feeds");
    return true;
  });
  screen("directory-unofficial-on", [&] {
    const bool before = settings_->unofficialFeeds;
    settings_->unofficialFeeds = true;
    const bool opened = open();
    settings_->unofficialFeeds = before;
    return opened;
  });
  screen("link-dialog", [&] {
    link_import::askLink(page()).detach();
    auto* dialog = waitShown<LinkDialog>();
    if (!dialog) return false;
    dialog->field().set_text("ftp://example.com/today.puz");
    dialog->addButton().clicked();
    return true;
  });
  screen("feed-found", [&] {
    LinkFeed found{directoryFeed("custom-1", "Puzzle Weekly", "", ""), Feed{"Puzzle Weekly", {}}};
    found.feed.items.resize(3);
    link_import::askFeedFound(page(), found).detach();
    return waitShown<FeedFoundDialog>() != nullptr;
  });

  // The add-puzzles page: on a first visit without feeds, then following feeds in two
  // languages, one of them labelled, one failing its last check and an unofficial one
  // resting.
  auto openAdd = [&](std::shared_ptr<SourcesState> state, bool firstVisit) {
    AddPuzzlesHooks hooks;
    hooks.state = std::move(state);
    hooks.libraryPath = library_.string();
    hooks.firstVisit = firstVisit;
    openAddPuzzles(Watched<Gtk::Widget>(page()), std::move(hooks), sourcesScreens()).detach();
    return waitFor([&] { return find<AddPuzzlesPage>(page()) != nullptr; });
  };
  screen("add-puzzles-first-visit", [&] {
    auto fresh = std::make_shared<SourcesState>();
    fresh->applyCatalog(tourCatalog(), std::chrono::system_clock::now());
    return openAdd(fresh, true);
  });
  sources->addFromDirectory(tourCatalog().directory[0].sources[0]);
  sources->addFromDirectory(tourCatalog().directory[0].sources[2]);
  sources->addFromDirectory(tourCatalog().unofficial[1]);
  sources->of("raetsel-heute").lastError = msg::netDownloadHttpError(503);
  sources->of("city-crossword").lastChecked = std::chrono::system_clock::now();
  screen("add-puzzles", [&] { return openAdd(sources, false); });

  // The browse page of a dated feed on weekdays, three of its days in the library: its
  // calendar, then its list of days.
  PuzzleSource daily =
      directoryFeed("tour-daily", "Das tägliche Morgenblatt-Kreuzworträtsel", "Morgenblatt", "");
  daily.kind = SourceKind::dated;
  daily.url = "https://tour-daily.example/{yyyy}/{mm}/{dd}.puz";
  daily.days = {1, 2, 3, 4, 5};
  const Day today = localDay(std::chrono::system_clock::now());
  daily.since = Day{std::chrono::sys_days(today) - std::chrono::days(400)};
  const fs::path dailyFolder = library_ / "Sources" / daily.name;
  fs::create_directories(dailyFolder);
  for (int back = 1, saved = 0; saved < 3 && back < 14; ++back) {
    const Day day{std::chrono::sys_days(today) - std::chrono::days(back)};
    if (!publishesOn(daily, day)) continue;
    const std::string name = main::isoDate(day) + ".puz";
    fs::copy_file(puzzle_, dailyFolder / name, fs::copy_options::overwrite_existing);
    sources->of(daily.id).links.set(datedLink(daily, day), "Sources/" + daily.name + "/" + name);
    ++saved;
  }
  auto openDaily = [&](bool list) {
    if (list) {
      settings_->datedListFeeds.insert(daily.id);
    } else {
      settings_->datedListFeeds.erase(daily.id);
    }
    browse_page::openBrowse(Watched<Gtk::Widget>(page()),
                            BrowseRequest{daily, sources, library_.string(), [] {}})
        .detach();
    // The list shows its days once it knows which of them are in the library.
    return waitFor([&] {
      auto* browse = find<BrowsePage>(page());
      if (!browse || !list) return browse != nullptr;
      auto* days = dynamic_cast<DatedList*>(browse->datedView());
      return days && days->refreshed();
    });
  };
  screen("browse-calendar", [&] { return openDaily(false); });
  screen("browse-dated-list", [&] { return openDaily(true); });
}

void Tour::accounts() {
  // Two engines on the tour's own folders, whose server cannot be reached: one signed out,
  // one signed in.
  auto engine = [&](const std::string& name, bool signedIn) {
    AccountSync::Collaborators with;
    with.storage = AccountStorage(state_ / name);
    with.api.base = "http://127.0.0.1:9";
    with.timer = [](std::int64_t, std::function<void()>) { return std::function<void()>([] {}); };
    if (signedIn) {
      SignIn signIn;
      signIn.token = "tour";
      with.storage.writeSignIn(signIn.toText());
    }
    return std::make_unique<AccountSync>(with);
  };
  auto signedOut = engine("accounts-out", false);
  auto signedIn = engine("accounts-in", true);
  auto open = [&](AccountSync& sync) {
    navigator().push(*Gtk::make_managed<BackKeys>(*Gtk::make_managed<AccountPage>(sync)));
    auto* shown = find<AccountPage>(page());
    // The page asks the (unreachable) server for its sign-in ways first: the HTTP client's
    // first use can take more than the usual limit on a loaded machine.
    return shown && waitFor([&] { return shown->providers().has_value(); }, 30000);
  };
  screen("account-signed-out", [&] { return open(*signedOut); });
  screen("account-signed-in", [&] { return open(*signedIn); });
  // The signed-in page's questions, each asked as its row's tap asks it.
  using Operation = Task<void> (AccountPage::*)();
  auto ask = [&](const char* name, Operation operation) {
    screen(name, [&, operation] {
      if (!open(*signedIn)) return false;
      auto* shown = find<AccountPage>(page());
      shown->start([shown, operation] { return (shown->*operation)(); });
      return waitShown<ConfirmDialog>() != nullptr;
    });
  };
  ask("account-sign-out", &AccountPage::signOutHere);
  ask("account-sign-out-everywhere", &AccountPage::signOutEverywhere);
  ask("account-delete-sync", &AccountPage::deleteSync);
  // Downloading the data saves the server's export where the user picks, under the name
  // the page proposes (the tour's server cannot be reached, so the chooser is opened as the
  // page opens it once the export came).
  screen("account-download", [&] {
    if (!open(*signedIn)) return false;
    saveTextFile("QUILLET sync data.json", "{}", Watched<Gtk::Window>(window_)).detach();
    return waitShown<Gtk::FileChooserDialog>() != nullptr;
  });
  const RecoveryKey key = RecoveryKey::generate();
  screen("account-recovery-key", [&] {
    auto progress = std::make_shared<KeyProgress>(std::optional<double>(0.5));
    askRecoveryKey(Watched<Gtk::Widget>(page()), key, progress, false).detach();
    return waitShown<RecoveryKeyDialog>() != nullptr;
  });
  screen("account-recovery-key-check", [&] {
    askRecoveryKey(Watched<Gtk::Widget>(page()), key, nullptr, true).detach();
    auto* dialog = waitShown<RecoveryKeyDialog>();
    if (!dialog) return false;
    dialog->showCheck(true);
    dialog->check();
    return dialog->error().has_value();
  });
  screen("account-enter-key", [&] {
    askEnterKey(Watched<Gtk::Widget>(page())).detach();
    auto* dialog = waitShown<EnterKeyDialog>();
    if (!dialog) return false;
    dialog->field().set_text("QL1-ABCD");
    dialog->done();
    return dialog->error().has_value();
  });
  screen("account-browser", [&] {
    std::function<Task<int>(CancelSignal)> action = [](CancelSignal) -> Task<int> {
      co_await delay(std::chrono::milliseconds(3000));
      co_return 0;
    };
    whileInBrowser<int>(Watched<Gtk::Widget>(page()),
                        signInOptions()[0].browserLine(L10n::current()), action)
        .detach();
    return waitShown<BrowserDialog>() != nullptr;
  });
}

namespace {

// The TVs of the casting screens, found without a network.
class TourSearch : public CastSearch {
 public:
  void askAgain() override {}
  void stop() override {}
};

class TourFireTvs : public FireTvSource {
 public:
  std::vector<FireTv> tvs() const override {
    return {FireTv{"fire-1", "Living Room Fire TV", "AFTMM", "", true},
            FireTv{"fire-2", "Bedroom Fire TV", "AFTSS", "", false}};
  }
  void start() override {}
  Task<std::string> launch(FireTv, std::optional<std::string>) override {
    throw FireTvLaunchFailed(FireTvProblem::unreachable);
    co_return std::string();
  }
  void dispose() override {}
};

class TourHost : public TvPartyHost {
 public:
  Task<std::optional<std::string>> claimTv(std::string) override { co_return std::nullopt; }
  Task<TvTicket> tvTicket() override {
    throw std::runtime_error("no relay in the tour");
    co_return TvTicket{};
  }
};

}  // namespace

void Tour::casting() {
  Caster::Services services;
  services.discover =
      [](std::function<void(std::vector<CastDevice>)> report) -> Task<std::shared_ptr<CastSearch>> {
    report(
        {CastDevice{"cc-1", "192.168.1.20", 8009, "Chromecast with Google TV", "Den TV", "", true},
         CastDevice{"cc-2", "192.168.1.21", 8009, "", "Kitchen display", "", true}});
    co_return std::make_shared<TourSearch>();
  };
  services.scan = []() -> Task<std::vector<CastDevice>> { co_return std::vector<CastDevice>{}; };
  services.open = [](CastDevice) -> Task<std::shared_ptr<CastChannel>> {
    throw std::runtime_error("no network in the tour");
    co_return nullptr;
  };
  services.keys = std::make_shared<CastKeys>(std::nullopt);
  std::unique_ptr<Caster> caster = Caster::create(std::move(services));
  auto host = std::make_shared<TourHost>();
  std::vector<std::string> tvs = {"tv-1", "tv-2"};
  auto inputs = [&](bool showing) {
    CastDialog::Inputs in;
    in.caster = caster.get();
    in.claim = cast_dialog::claimThrough(host);
    in.tvTicket = cast_dialog::ticketThrough(host);
    in.fireTvSearch = [] { return std::unique_ptr<FireTvSource>(new TourFireTvs); };
    if (showing) {
      in.showing = 2;
      in.forParty = true;
      in.view = "party";
      in.tvs = [&tvs] { return tvs; };
      in.removeTv = [](Gtk::Window&, const std::string&) {};
    }
    return in;
  };
  auto open = [&](bool showing) {
    CastDialog::run(window_, inputs(showing)).detach();
    return waitShown<CastDialog>() != nullptr;
  };
  screen("cast-dialog", [&] {
    if (!open(false)) return false;
    auto* dialog = shown<CastDialog>();
    dialog->codeField().set_text("k7pm2-xqr");
    dialog->connectTyped();
    return waitFor([&] { return dialog->claimError().has_value() && !dialog->rebuildPending(); });
  });
  screen("cast-dialog-showing", [&] { return open(true); });
  screen("cast-firetv-get", [&] {
    FireTvGetDialog::run(window_).detach();
    return waitShown<FireTvGetDialog>() != nullptr;
  });
}

void Tour::party() {
  std::ifstream in(puzzle_, std::ios::binary);
  PartyTour tour{
      [this](const std::string& name, const std::function<bool()>& open) { screen(name, open); },
      [](const std::function<bool()>& done, int ms) { return waitFor(done, ms); },
      [this](Gtk::Widget& page) { navigator().push(page); },
      [this](bool guest) {
        // The library is brought back to the top.
        while (navigator().canPop() && !find<HomePage>(page())) navigator().pop();
        return waitFor([&] {
          auto* home = find<HomePage>(page());
          return home && home->partyBar() && !home->rebuildPending() &&
                 (home->guestLibrary() != nullptr) == guest;
        });
      },
      [this](bool on) { return setStreamerMode(on); },
      window_,
      *settings_,
      std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {}),
      o_.width < 900};
  partyTour(tour);
  settle();
}

void Tour::joinScreens() {
  PartyStops stops{[this](const std::string& name, const std::function<bool()>& open,
                          const std::function<void()>& close) { screen(name, open, close); },
                   window_,
                   *settings_,
                   *app_,
                   o_.width,
                   [](const std::function<bool()>& done) { return waitFor(done); },
                   [this](bool on) { return setStreamerMode(on); }};
  party_stops::joinScreens(stops);
  party_stops::hostScreens(stops);
  party_stops::solverScreens(stops);
  // The library once the party screens have handed the window back: its header as before.
  screen("home-after-party", [&] {
    while (navigator().canPop() && !find<HomePage>(page())) navigator().pop();
    return waitFor([&] {
      auto* home = find<HomePage>(page());
      return home && home->get_mapped() && !home->rebuildPending() &&
             home->header().laidOutFor() == home->get_allocated_width();
    });
  });
}

}  // namespace quillet::tour

#if defined(__SANITIZE_ADDRESS__)
// Whole stacks, so that tests/lsan.supp can name the system libraries' own functions (as
// in the display tests).
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
#endif

int main(int argc, char** argv) {
  using quillet::tour::Options;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--out") {
      options.out = next();
    } else if (arg == "--theme") {
      options.theme = next();
    } else if (arg == "--width") {
      options.width = std::atoi(next().c_str());
    } else if (arg == "--height") {
      options.height = std::atoi(next().c_str());
    } else if (arg == "--scale") {
      options.scale = std::atoi(next().c_str());
    } else if (arg == "--lang") {
      options.lang = next();
    } else if (arg == "--only") {
      options.only = next();
    } else if (arg == "--no-pictures") {
      options.pictures = false;
    } else {
      std::fprintf(stderr, "quillet_tour: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (options.pictures && options.out.empty()) {
    std::fprintf(stderr, "quillet_tour: --out <folder> is needed for the pictures\n");
    return 2;
  }
  if (!options.out.empty()) std::filesystem::create_directories(options.out);

  // The state files in a folder of the run's own.
  char pattern[] = "/tmp/quillet-tour-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::filesystem::path state = pattern;
  setenv("QUILLET_SETTINGS", (state / "settings.json").c_str(), 1);
  quillet::tour::siteOnLoopback();

  g_log_set_writer_func(quillet::tour::countWarnings, nullptr, nullptr);
  int status = 0;
  {
    auto app = Gtk::Application::create("app.quillet.Tour", Gio::APPLICATION_NON_UNIQUE);
    app->register_application();
    quillet::registerLicenceNotes();
    quillet::tour::Tour tour(options, state);
    status = tour.run();
  }
  std::filesystem::remove_all(state);
  return status;
}
