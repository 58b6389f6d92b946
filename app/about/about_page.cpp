/*
 * Builds the page that presents the program, asks for support, thanks the supporters and links
 * elsewhere, and also opens that page, builds the licences page and registers two licence notes.
 * AboutPage settles in its constructor whether it has a tip jar, and that choice picks the card
 * text, the buttons and the supporters heading. PageBody calls build, which makes fresh widgets
 * and stores two holders in members. Later changes refill those holders: the jar's signal replaces
 * the buttons, and the finished download replaces the supporters. The switches write straight into
 * the shared Settings object and save it.
 */
#include "about/about_page.hpp"

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/stylecontext.h>

#include "about/playtesters_page.hpp"
#include "about/shell_pages.hpp"
#include "about/stores.hpp"
#include "about/tip_jar.hpp"
#include "about/web_site.hpp"
#include "about/whats_new_dialog.hpp"
#include "game/grid/paint_shapes.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/assets.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/open_link.hpp"
#include "shell/version.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace about {
// The address is put together by site::url at the call, as in the two functions below, so no full
// site address is kept here.
std::string supportersUrl() {
  return site::url("/supporters.json");
}
std::string privacyUrl() {
  return site::url("/privacy");
}
std::string rulesUrl() {
  return site::url("/rules");
}
std::string reportMail() {
  // The subject is percent-encoded because it is part of a URL: %3A is a colon and %20 a space, so
  // the mail opens with "Quillet: a problem to report". New text here needs the same encoding.
  return std::string("mailto:") + kSupportMail + "?subject=Quillet%3A%20a%20problem%20to%20report";
}
}  // namespace about

namespace {

Gtk::Box* vbox(int spacing = 0) {
  return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
}

// Looks for a navigator around `from` first and then tries appNavigator(). With neither there is
// nowhere to push, and the call does nothing.
void pushPage(Gtk::Widget& from, std::function<Gtk::Widget*()> build) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) navigator = appNavigator();
  if (!navigator) return;
  // A call makes a new page inside a new BackKeys. The navigator receives the first result and
  // also this function, so `build` has to stay callable after pushPage returns and should capture
  // what it needs by value.
  auto wrapped = [build] {
    return static_cast<Gtk::Widget*>(Gtk::make_managed<BackKeys>(*build()));
  };
  navigator->push(*wrapped(), {}, wrapped);
}

Gtk::Widget* externalMark() {
  return themedIcon("open_in_new", 20, [](const ThemeColors& c) { return c.onSurfaceVariant; });
}

// `inside` picks the mark at the end of the row, a chevron or the external icon; it has no
// influence on what the action does, so the two must be kept in step by the caller. Without a
// `line` the row has no subtitle.
Gtk::Widget* linkRow(std::string_view icon, const std::string& title,
                     std::optional<std::string> line, bool inside,
                     std::function<void(Gtk::Widget&)> action, const std::string& key = "") {
  // The action needs the row itself (its window, its navigator).
  auto self = std::make_shared<Gtk::Widget*>(nullptr);
  ListRow::Options options;
  options.leading = Gtk::make_managed<IconTile>(icon, TileTone::normal);
  options.title = title;
  options.subtitle = std::move(line);
  options.trailing =
      inside ? static_cast<Gtk::Widget*>(Gtk::make_managed<RowChevron>()) : externalMark();
  // The handler is needed before the row exists, because it goes into the options the row is made
  // from. It therefore shares a pointer that is filled in once the row is made; a null pointer
  // makes the tap do nothing.
  options.onTap = [self, action] {
    if (*self) action(**self);
  };
  auto* row = Gtk::make_managed<ListRow>(std::move(options));
  *self = row;
  // The widget name gives code outside a fixed, untranslated handle on the row; with an empty key
  // the name is left alone.
  if (!key.empty()) row->set_name(key);
  return row;
}

// Makes a button with a glyph and a label, styled by the given class. The glyph's colour is fixed
// instead of taken from the theme, so a style class with another text colour needs a change here
// too.
Gtk::Widget* pillButton(std::string_view icon, const std::string& text, const char* styleClass,
                        std::function<void(Gtk::Widget&)> onClick) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  inner->pack_start(*glyph(icon, 18, Gdk::RGBA("#3730A3")), false, false);
  inner->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  button->add(*inner);
  button->get_style_context()->add_class(styleClass);
  // The handler is stored in the button's own signal, so the raw pointer it captures does not
  // outlive the button through this connection.
  button->signal_clicked().connect([button, onClick] { onClick(*button); });
  return button;
}

}  // namespace

// Makes new managed rows at each call, with texts in the language current at that moment; the
// caller must put them in a container. The actions use the tapped row and capture nothing of
// AboutPage, which lets the rows work outside that page.
std::vector<Gtk::Widget*> aboutLinkRows() {
  const AppLocalizations& t = L10n::current();
  std::vector<Gtk::Widget*> rows;
  rows.push_back(linkRow(
      "star_shine", t.aboutWhatsNew(), t.aboutWhatsNewLine(), true,
      [](Gtk::Widget& from) { showLatestWhatsNew(from); }, "whats-new"));
  rows.push_back(linkRow(
      "extension", t.aboutPlaytesters(), t.aboutPlaytestersLine(), true,
      [](Gtk::Widget& from) {
        pushPage(from,
                 [] { return static_cast<Gtk::Widget*>(Gtk::make_managed<PlaytestersPage>()); });
      },
      "playtesters"));
  // Without a review listing the row is left out, so the number of rows varies and callers should
  // find a row by its name, not its position. The listing is copied into the action because the
  // local optional is gone by the time of a tap.
  if (auto listing = reviewListing()) {
    rows.push_back(linkRow(
        "star", listing->label(t), std::nullopt, false,
        [listing = *listing](Gtk::Widget& from) {
          // The store's own app first, its web page when that cannot be opened.
          if (!launchLink(listing.appLink)) openLink(from, listing.webLink);
        },
        "review"));
  }
  std::string host = site::domain();
  // The title is the bare domain and needs no translation. The address to open is worked out on
  // the tap.
  rows.push_back(linkRow(
      "public", host, std::nullopt, false,
      [](Gtk::Widget& from) { openLink(from, site::base() + "/"); }, "web-site"));
  rows.push_back(linkRow(
      "policy", t.aboutPrivacy(), std::nullopt, false,
      [](Gtk::Widget& from) { openLink(from, about::privacyUrl()); }, "privacy"));
  rows.push_back(linkRow(
      "gavel", t.aboutRules(), std::nullopt, false,
      [](Gtk::Widget& from) { openLink(from, about::rulesUrl()); }, "rules"));
  // A mailto: address takes the same openLink route as the web addresses.
  rows.push_back(linkRow(
      "mail", t.aboutReport(), std::nullopt, false,
      [](Gtk::Widget& from) { openLink(from, about::reportMail()); }, "report"));
  rows.push_back(linkRow(
      "description", t.aboutLicenses(), std::nullopt, true,
      [](Gtk::Widget& from) {
        pushPage(from, [] { return static_cast<Gtk::Widget*>(Gtk::make_managed<LicencesPage>()); });
      },
      "licences"));
  return rows;
}

AboutPage::AboutPage(std::shared_ptr<Settings> settings, std::function<void()> changed)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      settings_(std::move(settings)),
      changed_(std::move(changed)) {
  useShellPagesStyle();
  get_style_context()->add_class("quillet-page");
  // The jar has to exist before the body is built, since build, supportCard and supportButtons
  // test tipJar_ to choose their content. For another store it stays null and the card offers the
  // two outside links.
  if (currentStore() == Store::play) {
    tipJar_ = std::make_unique<TipJar>();
    // Any change in the jar drops the whole button block and makes it again from the jar's present
    // state. Until supportCard has run, buttonsHolder_ is null and the signal can be ignored,
    // because the first build reads the jar itself.
    jarListener_ = tipJar_->signal_changed().connect([this] {
      if (buttonsHolder_) {
        dropChildren(*buttonsHolder_);
        buttonsHolder_->pack_start(*supportButtons(), false, false);
        buttonsHolder_->show_all();
      }
    });
  }
  pack_start(*Gtk::make_managed<QuilletAppBar>(L10n::current().homeAboutSupport(),
                                               std::vector<Gtk::Widget*>{}, true),
             false, false);
  pack_start(*Gtk::make_managed<PageBody>([this](bool wide) { return build(wide); }, 720), true,
             true);
  show_all();
  // Nobody waits for this task, so the page can be closed while the download runs; loadSupporters
  // checks for that itself.
  loadSupporters().detach();
}

// The listener goes first, so that a signal sent while the jar is being disposed of cannot rebuild
// buttons in a page that is being destroyed.
AboutPage::~AboutPage() {
  jarListener_.disconnect();
  if (tipJar_) tipJar_->dispose();
}

// The token is taken before the wait and tested right after it. If the page has gone in the
// meantime, no member may be touched, so the result is dropped.
Task<void> AboutPage::loadSupporters() {
  auto alive = lifetime_.token();
  std::vector<SupporterTier> tiers = co_await fetchSupporters();
  if (!alive) co_return;
  // Even an empty list sets the optional. That is what separates "finished, nobody to show" from
  // "still loading" in fillSupporters and supportersLoaded.
  supporters_ = std::move(tiers);
  fillSupporters();
}

// Builds the page's widgets from top to bottom and hands them to PageBody. The width flag is
// ignored, so the order is the same for wide and narrow. Both holder members are pointed at the
// new widgets here, so a later refill reaches the current ones.
std::vector<Gtk::Widget*> AboutPage::build(bool) {
  const AppLocalizations& t = L10n::current();
  std::vector<Gtk::Widget*> out;

  // The program's icon with rounded corners beside its name and tagline.
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  auto* icon = Gtk::make_managed<Gtk::DrawingArea>();
  icon->set_size_request(64, 64);
  // Stays null when the file cannot be read; the drawing area then keeps its 64 by 64 space but
  // paints nothing, and the name beside it does not move.
  Glib::RefPtr<Gdk::Pixbuf> pixbuf;
  try {
    pixbuf = Gdk::Pixbuf::create_from_file(assets::path("icon.png").string(), 64, 64);
  } catch (const Glib::Error&) {
    // Drawn without the picture.
  }
  icon->signal_draw().connect([pixbuf](const Cairo::RefPtr<Cairo::Context>& cr) {
    if (!pixbuf) return true;
    // The clip must be set before the picture is painted; it is what cuts the square image to a
    // corner radius of 16.
    roundedRectPath(cr->cobj(), 0, 0, 64, 64, 16);
    cr->clip();
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf, 0, 0);
    cr->paint();
    return true;
  });
  header->pack_start(*icon, false, false);
  auto* names = vbox(2);
  names->set_valign(Gtk::ALIGN_CENTER);
  names->pack_start(*textLabel("QUILLET", "quillet-about-name", false), false, false);
  names->pack_start(*textLabel(t.aboutTagline(), "quillet-about-tagline"), false, false);
  header->pack_start(*names, true, true);
  out.push_back(header);

  // Who makes the program.
  out.push_back(Gtk::make_managed<SectionHeading>(t.aboutMadeBy(), false, true, 0));
  out.push_back(textLabel(about::kAuthor, "quillet-about-author"));

  // The card that asks for support, with its buttons.
  auto* card = supportCard();
  card->set_margin_top(20);
  out.push_back(card);

  // Switches that show or hide the support buttons in the header and over the pages;
  // each flip is saved at once.
  out.push_back(Gtk::make_managed<SectionHeading>(t.aboutSupportButtonsHeading(), false, true, 0));
  // The switches get references to fields of the Settings object, not copies, so a flip changes
  // the value other holders of the object see.
  out.push_back(Gtk::make_managed<RowsCard>(
      std::vector<Gtk::Widget*>{
          supportSwitch(t.settingsSupportHeaderButton(), "about-header-support",
                        settings_->headerSupportButton),
          supportSwitch(t.settingsSupportFloatingButton(), "about-floating-support",
                        settings_->floatingSupportButton)},
      16));

  // The supporters under their heading; the holder is filled again when the list arrives.
  out.push_back(Gtk::make_managed<SectionHeading>(
      tipJar_ ? t.aboutSupportersHeading() : t.aboutPatreonSupportersHeading(), false, true, 0));
  // Filling the holder at once shows the loading card on a first build, or the list itself if the
  // download ended before this build.
  supportersHolder_ = vbox();
  fillSupporters();
  out.push_back(supportersHolder_);

  // Rows that lead to what's new, the playtesters, the store's review page where there is
  // one, the web site, the policies, the report address and the licences.
  out.push_back(Gtk::make_managed<SectionHeading>(t.aboutLinksHeading(), false, true, 0));
  out.push_back(Gtk::make_managed<RowsCard>(aboutLinkRows(), 72));

  // That the English text is the official one; the copyright and the version.
  auto* official = textLabel(t.commonEnglishOfficial(), "quillet-secondary");
  official->set_margin_top(20);
  out.push_back(official);
  auto* caption =
      textLabel(std::string(about::kCopyright) + "\n" + appVersionLabel(), "quillet-caption");
  caption->set_margin_top(8);
  out.push_back(caption);
  // New GTK widgets start hidden. Showing them here also covers a build that happens after the
  // constructor's own show_all.
  for (auto* widget : out) widget->show_all();
  return out;
}

// The heading and body are fixed for the life of the card, while the buttons sit in a holder of
// their own so the jar's listener can replace them without touching the text.
Gtk::Widget* AboutPage::supportCard() {
  const AppLocalizations& t = L10n::current();
  auto* column = vbox(0);
  column->pack_start(*textLabel(t.aboutSupportHeading(), "quillet-support-heading"), false, false);
  auto* body = textLabel(tipJar_ ? t.aboutSupportBodyTips() : t.aboutSupportBodyPatreon(),
                         "quillet-support-body");
  body->set_margin_top(8);
  column->pack_start(*body, false, false);
  buttonsHolder_ = vbox(0);
  buttonsHolder_->set_margin_top(16);
  buttonsHolder_->pack_start(*supportButtons(), false, false);
  column->pack_start(*buttonsHolder_, false, false);
  return Gtk::make_managed<BrandCard>(*column, 24);
}

// Returns one widget in either case: two link buttons in a flow when there is no jar, otherwise a
// column that shows the jar's state at this moment. It keeps no state, so a change in the jar
// needs a new call.
Gtk::Widget* AboutPage::supportButtons() {
  const AppLocalizations& t = L10n::current();
  auto* flow = Gtk::make_managed<Gtk::FlowBox>();
  flow->set_selection_mode(Gtk::SELECTION_NONE);
  flow->set_column_spacing(8);
  flow->set_row_spacing(8);
  flow->set_max_children_per_line(8);
  if (!tipJar_) {
    flow->add(*pillButton("favorite-fill", t.aboutPatreonButton(), "quillet-support-button",
                          [](Gtk::Widget& from) { openLink(from, about::kPatreon); }));
    flow->add(*pillButton("local_cafe-fill", t.aboutKoFiButton(), "quillet-support-button",
                          [](Gtk::Widget& from) { openLink(from, about::kKoFi); }));
    return flow;
  }
  auto* column = vbox(0);
  // Loading is tested before the empty product list; in the other order, a list still on its way
  // would be reported as tips being unavailable.
  if (tipJar_->loading()) {
    auto* spinner = Gtk::make_managed<Spinner>(24);
    spinner->set_size_request(24, 40);
    column->pack_start(*spinner, false, false);
    return column;
  }
  if (tipJar_->products().empty()) {
    auto* none = textLabel(t.aboutTipsUnavailable(), "quillet-support-body");
    none->set_opacity(0.8);
    column->pack_start(*none, false, false);
  } else {
    for (const auto& product : tipJar_->products()) {
      // The product is copied into the handler, so a tap does not depend on the jar's list staying
      // as it is now.
      auto* button =
          pillButton("favorite-fill", t.aboutTipButton(product.price), "quillet-support-button",
                     [this, product](Gtk::Widget&) { tipJar_->tip(product); });
      // While the jar is busy the tip buttons are greyed out, which keeps a second tip from being
      // started by a tap. The change that ends the busy state has to send the signal, since
      // nothing else enables them again.
      button->set_sensitive(!tipJar_->busy());
      flow->add(*button);
    }
    column->pack_start(*flow, false, false);
  }
  // The message goes below either outcome, the tip buttons or the unavailable line, but not below
  // the spinner, which has already returned.
  if (tipJar_->message()) {
    auto* message = textLabel(*tipJar_->message(), "quillet-support-message");
    message->set_margin_top(8);
    column->pack_start(*message, false, false);
  }
  return column;
}

// Ties a switch to one bool of the settings. `field` is kept by reference in the handler, so it
// must belong to an object that lives as long as the page; the callers pass fields of *settings_,
// which the page shares.
Gtk::Widget* AboutPage::supportSwitch(const std::string& title, const std::string& key,
                                      bool& field) {
  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  toggle->set_active(field);
  toggle->set_valign(Gtk::ALIGN_CENTER);
  ListRow::Options options;
  options.title = title;
  options.trailing = toggle;
  // A tap on the row just flips the switch. The property handler below does the saving, so a tap
  // on the row and one on the switch take the same path.
  options.onTap = [toggle] { toggle->set_active(!toggle->get_active()); };
  auto* row = Gtk::make_managed<ListRow>(std::move(options));
  row->set_name(key);
  toggle->property_active().signal_changed().connect([this, toggle, &field] {
    // A notification that leaves the value as stored causes no save and no call of changed_.
    if (field == toggle->get_active()) return;
    field = toggle->get_active();
    // A failed save is reported in the message bar and goes no further. The field keeps its new
    // value for this run, which is why changed_ is still called afterwards.
    try {
      settings_->save();
    } catch (const std::exception& failure) {
      showMessageBar(*toggle, failure.what());
    }
    if (changed_) changed_();
  });
  return row;
}

// Chooses between three contents: a loading card while the optional is unset, a "none" card when
// no tier has names, and otherwise a card of tiers. Before the first build there is no holder, and
// the call does nothing.
void AboutPage::fillSupporters() {
  if (!supportersHolder_) return;
  const AppLocalizations& t = L10n::current();
  dropChildren(*supportersHolder_);
  // Holds pointers into supporters_, which is valid because the list is not changed before this
  // function returns.
  std::vector<const SupporterTier*> shown;
  if (supporters_) {
    for (const auto& tier : *supporters_) {
      if (!tier.supporters.empty()) shown.push_back(&tier);
    }
  }
  if (!supporters_) {
    supportersHolder_->pack_start(
        *Gtk::make_managed<StatusCard>(StatusCard::Options{
            std::nullopt, true, t.aboutLoadingSupporters(), std::nullopt, false}),
        false, false);
  } else if (shown.empty()) {
    supportersHolder_->pack_start(*Gtk::make_managed<StatusCard>(StatusCard::Options{
                                      std::string("favorite"), false, t.aboutNoSupporters(),
                                      t.aboutNoSupportersLine(), false}),
                                  false, false);
  } else {
    auto* column = vbox(0);
    column->set_margin_start(16);
    column->set_margin_end(16);
    column->set_margin_top(16);
    column->set_margin_bottom(16);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // Counts among the tiers shown, not among those received. With tiers of 0, 3 and 5 names,
      // the one with 3 comes first and gets the larger chips and no top margin; the one with 5
      // gets a margin of 16.
      bool first = i == 0;
      auto* name = textLabel(shown[i]->name, first ? "quillet-tier-first" : "quillet-tier");
      name->set_margin_top(first ? 0 : 16);
      name->set_margin_bottom(8);
      column->pack_start(*name, false, false);
      auto* chips = Gtk::make_managed<Gtk::FlowBox>();
      chips->set_selection_mode(Gtk::SELECTION_NONE);
      chips->set_row_spacing(8);
      chips->set_column_spacing(8);
      // A high limit lets the width of the page decide where the chips wrap.
      chips->set_max_children_per_line(100);
      for (const auto& supporter : shown[i]->supporters) {
        auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
        chip->get_style_context()->add_class("quillet-chip");
        chip->pack_start(*themedIcon("favorite-fill", first ? 18 : 15,
                                     [](const ThemeColors& c) { return c.primary; }),
                         false, false);
        chip->pack_start(
            *textLabel(supporter, first ? "quillet-chip-large" : "quillet-chip-small", false),
            false, false);
        chips->add(*chip);
      }
      column->pack_start(*chips, false, false);
    }
    supportersHolder_->pack_start(*Gtk::make_managed<OutlinedCard>(*column), false, false);
  }
  supportersHolder_->show_all();
}

void openAboutPage(Gtk::Widget& from, std::shared_ptr<Settings> settings,
                   std::function<void()> changed) {
  // Settings and callback are captured by value, so a page built again later gets the same shared
  // settings object.
  pushPage(from, [settings, changed] {
    return static_cast<Gtk::Widget*>(Gtk::make_managed<AboutPage>(settings, changed));
  });
}

// The body's builder captures nothing from the page; it reads the version and the registry when it
// is called. Notes therefore have to be registered before the page is opened to appear in it.
LicencesPage::LicencesPage() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  useShellPagesStyle();
  get_style_context()->add_class("quillet-page");
  pack_start(*Gtk::make_managed<QuilletAppBar>(L10n::current().aboutLicenses()), false, false);
  pack_start(*Gtk::make_managed<PageBody>(
                 [](bool) {
                   std::vector<Gtk::Widget*> out;
                   out.push_back(textLabel("QUILLET", "quillet-about-name", false));
                   out.push_back(textLabel(appVersionLabel(), "quillet-secondary"));
                   for (const auto& note : licenceRegistry()) {
                     auto* column = vbox(6);
                     column->set_margin_start(16);
                     column->set_margin_end(16);
                     column->set_margin_top(14);
                     column->set_margin_bottom(14);
                     column->pack_start(*textLabel(note.package, "quillet-licence-package"), false,
                                        false);
                     column->pack_start(*textLabel(note.text, "quillet-secondary"), false, false);
                     auto* card = Gtk::make_managed<OutlinedCard>(*column);
                     card->set_margin_top(16);
                     out.push_back(card);
                   }
                   for (auto* widget : out) widget->show_all();
                   return out;
                 },
                 720),
             true, true);
  show_all();
}

void registerLicenceNotes() {
  // The flag keeps a second call from adding the same notes again.
  static bool done = false;
  if (done) return;
  done = true;
  // Creative Commons Attribution asks for credit, a link to the licence and word of any changes,
  // so this text has to follow if the word list is processed differently.
  addLicenceNote({"Name filter word list",
                  "The player-name filter uses the English \"List of Dirty, Naughty, Obscene, and "
                  "Otherwise Bad "
                  "Words\" by Shutterstock and contributors "
                  "(https://github.com/LDNOOBW/"
                  "List-of-Dirty-Naughty-Obscene-and-Otherwise-Bad-Words), licensed "
                  "under Creative Commons Attribution 4.0 International "
                  "(https://creativecommons.org/licenses/by/4.0/). QUILLET lowercased the entries "
                  "and kept only "
                  "their letters."});
  addLicenceNote(
      {"Country flags",
       "The country flags beside feeds (assets/flags/) are 120-pixel renderings of the flags on "
       "Wikimedia Commons (https://commons.wikimedia.org/), each marked public domain there."});
}

}  // namespace quillet
