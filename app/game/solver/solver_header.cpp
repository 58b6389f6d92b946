#include <gdkmm/pixbuf.h>
#include <gtkmm/image.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/overlay.h>
#include <gtkmm/separatormenuitem.h>

#include "about/quillet_logo.hpp"
#include "cast/dialog/cast_dialog.hpp"
#include "game/model/game.hpp"
#include "game/solver/play_help.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "game/solver/streamer.hpp"
#include "game/solver/time_format.hpp"
#include "kit/drawn_line.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "net/host/host_session.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

const Gdk::RGBA kWhite("#FFFFFF");

void style(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

}  // namespace

SolverHeader::SolverHeader(SolverPage& page, bool compact, bool slim, int width)
    : page_(page), compact_(compact), slim_(slim) {
  style(*this, "solver-header");
  style(*this, "quillet-app-bar");
  if (compact) style(*this, "compact");
  if (slim) style(*this, "slim");
  set_name("solver-header");
  const Settings& settings = page.settings();
  const auto& m = L10n::current();

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  int top = compact ? (slim ? 0 : 4) : (slim ? 0 : 8);
  int bottom = compact ? (slim ? 0 : 4) : (slim ? 0 : 8);
  row->set_margin_top(top);
  row->set_margin_bottom(bottom);
  row->set_margin_start(compact ? 0 : 8);
  row->set_margin_end(compact ? 0 : 12);
  add(*row);

  row->pack_start(*iconButton(icons::arrowBack, m.solverBackToLibrary(),
                              [this] {
                                if (auto* n = Navigator::of(page_)) n->maybePop();
                              }),
                  false, false);

  // The optional buttons: checking and revealing, and how to play.
  const assist_menu::Buttons buttons = page.assists().buttons();
  std::vector<std::string> candidates;
  if (buttons.combined) candidates.push_back("assist");
  if (buttons.check) candidates.push_back("check");
  if (buttons.reveal) candidates.push_back("reveal");
  if (settings.howToPlayInTopBar) candidates.push_back("help");
  auto headerButton = [](Gtk::Widget* w) {
    if (w) style(*w, "solver-header-button");
    return w;
  };
  auto slot = [&](const std::string& name) -> Gtk::Widget* {
    if (name == "assist") return headerButton(page.assists().assistOneMenu());
    if (name == "check") return headerButton(page.assists().assistMenu(false));
    if (name == "reveal") return headerButton(page.assists().assistMenu(true));
    return iconButton("help", m.solverHelpTooltip(), [this] { page_._showHelp(); });
  };
  auto put = [&](Gtk::Widget* w, int slotWidth) {
    if (!w) return;
    if (slotWidth > 0) {
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
      box->set_size_request(slotWidth, -1);
      w->set_halign(Gtk::ALIGN_CENTER);
      box->pack_start(*w, true, true);
      w = box;
    }
    row->pack_start(*w, false, false);
  };

  if (!compact) {
    row->pack_start(*Gtk::make_managed<Gtk::Box>(), false, false, 2);
    row->pack_start(*Gtk::make_managed<QuilletLogo>(slim ? 24 : 32), false, false);
    row->pack_start(*Gtk::make_managed<Gtk::Box>(), false, false, 6);
    row->pack_start(*title(slim ? 16 : 19), true, true);
    progressLabel_ = Gtk::make_managed<Gtk::Label>();
    row->pack_start(*chip(progressIcon_, *progressLabel_), false, false);
    progressIcon_->get_parent()->get_parent()->set_name("header-progress");
    if (settings.showTimer) {
      // Its figures are all as wide: the seconds going by change only what it draws.
      timerLabel_ = Gtk::make_managed<DrawnLine>(DrawnLine::Width::whole);
      timerLabel_->setFeatures("tnum");
      timerChip_ = chip(timerIcon_, *timerLabel_);
      timerChip_->set_name("header-timer");
      row->pack_start(*timerChip_, false, false, 8);
    }
    row->pack_start(*Gtk::make_managed<Gtk::Box>(), false, false, 4);
    for (const auto& c : candidates) {
      if (c != "help") put(slot(c), 0);
    }
    shown_ = candidates;
    // A solo screen can host for a TV too. The first build, before the page knows its
    // width, leaves that button out: it would hold a narrow window wider than the compact
    // layout needs, and the page would never get the width that makes it compact.
    if (page._tvHost() || (!page._isClient() && width > 0)) put(tvButton(), 0);
    // The players button waits for the page's width in the same way: the compact header
    // makes room for it.
    if (width > 0) put(playersButton(), 0);
    if (settings.howToPlayInTopBar) put(slot("help"), 0);
    put(iconButton("settings", m.commonSettings(), [this] { page_._showSettings(); }), 0);
  } else {
    row->pack_start(*title(slim ? 14 : 16), true, true);
    double scale = platformTextScale();
    auto fit = solver_header::fitCompact(
        width, page._isClient(), scale, static_cast<int>(candidates.size()), page._canAddAnswers());
    shown_.assign(candidates.begin(), candidates.begin() + fit.shown);
    for (const auto& c : shown_) put(slot(c), 48);
    // Only a guest goes without the TV button: a solo screen can host for a TV too.
    if (!page._isClient()) put(tvButton(), 48);
    put(playersButton(), 48);
    put(iconButton("settings", m.commonSettings(), [this] { page_._showSettings(); }), 48);
    if (fit.menu) {
      std::vector<std::string> hidden(candidates.begin() + fit.shown, candidates.end());
      bool helpHidden = std::find(hidden.begin(), hidden.end(), "help") != hidden.end();
      menu_ = overflowMenu(hidden, helpHidden);
      put(menu_, 48);
    }
  }
  update();
  show_all();
  partyChanged();
}

void SolverHeader::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::EventBox::get_preferred_width_vfunc(minimum, natural);
  // The compact header fits any width from its least one on: it fits its buttons to the
  // width and cuts its title. Asking for the title's whole length would widen a window
  // that keeps its natural size (a fixed-size one) past the width it was given.
  if (compact_) natural = minimum;
}

Gtk::Widget* SolverHeader::iconButton(std::string_view icon, const std::string& tooltip,
                                      std::function<void()> onPressed) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  style(*b, "solver-header-button");
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_image(*glyph(icon, 24, kWhite));
  b->set_tooltip_text(tooltip);
  b->set_valign(Gtk::ALIGN_CENTER);
  b->set_can_focus(false);
  b->signal_clicked().connect(std::move(onPressed));
  return b;
}

Gtk::Widget* SolverHeader::tvButton() {
  auto* b = dynamic_cast<Gtk::Button*>(iconButton("cast", "", [this] { page_._showCast(); }));
  b->set_name("header-tv");
  tv_ = b;
  tvOn_.reset();
  castChanged();
  return b;
}

Gtk::Widget* SolverHeader::playersButton() {
  auto* b = Gtk::make_managed<Gtk::Button>();
  players_ = b;
  b->set_name("header-players");
  style(*b, "solver-header-button");
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_tooltip_text(L10n::current().solverPlayersTooltip());
  b->set_valign(Gtk::ALIGN_CENTER);
  b->set_can_focus(false);
  // The count sits on the icon's upper end corner, over the button's padding, so that it
  // takes no width of its own.
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->add(*glyph("groups", 24, kWhite));
  badge_ = Gtk::make_managed<Gtk::Label>();
  badge_->set_name("header-players-count");
  style(*badge_, "solver-header-badge");
  badge_->set_halign(Gtk::ALIGN_END);
  badge_->set_valign(Gtk::ALIGN_START);
  badge_->set_no_show_all(true);
  overlay->add_overlay(*badge_);
  overlay->set_overlay_pass_through(*badge_, true);
  b->add(*overlay);
  b->signal_clicked().connect([this] { page_._showPeople(); });
  return b;
}

std::string SolverHeader::playersBadge() const {
  return badge_ && badge_->get_visible() ? std::string(badge_->get_text()) : std::string();
}

void SolverHeader::partyChanged() {
  if (badge_) {
    const std::optional<int> count = page_._partyCount();
    // While the connection to the host is down no one knows who is still there: the count
    // gives way to a question mark and the tooltip says why, as the status line does.
    const std::optional<std::string> trouble = count ? connectionTrouble() : std::nullopt;
    // Set only when changed: a label lays the window out again even for the same text, and
    // a new tooltip asks the display server where the pointer is.
    const std::string shown = trouble ? std::string("?")
                              : count ? std::to_string(*count)
                                      : std::string();
    if (badge_->get_text() != shown) badge_->set_text(shown);
    badge_->set_visible(count.has_value());
    if (players_) {
      const std::string tip = L10n::current().solverPlayersTooltip();
      const std::string shownTip = trouble ? solver_header::joinStatus({tip, *trouble}) : tip;
      if (players_->get_tooltip_text() != shownTip) players_->set_tooltip_text(shownTip);
    }
  }
  castChanged();
  if (compact_ && status_) status_->setText(compactStatus());
}

void SolverHeader::castChanged() {
  const auto& m = L10n::current();
  const bool onTv = page_._onTv() || (page_._tvHost() && castOpeners().caster().claimed());
  // Changed only when the look changes: a new image re-lays out the header, and a new
  // tooltip asks the display server where the pointer is, at every change pass of a party.
  if (tv_ && tvOn_ != onTv) {
    tvOn_ = onTv;
    tv_->set_image(*glyph(onTv ? "cast_connected" : "cast", 24, kWhite));
    tv_->set_tooltip_text(onTv ? m.solverCastingTooltip() : m.solverShowOnTvTooltip());
  }
  if (!compact_ && status_) status_->setText(wideStatus());
}

Gtk::Widget* SolverHeader::title(double fontSize) {
  const auto& m = L10n::current();
  const std::string& t = page_.game().puz().title();
  auto* area = Gtk::make_managed<Gtk::EventBox>();
  area->set_name("header-title");
  style(*area, "solver-title-area");
  area->set_tooltip_text(m.solverPuzzleInfo());
  area->set_size_request(-1, slim_ ? 44 : 0);
  area->signal_button_release_event().connect([this](GdkEventButton* e) {
    if (e->button == 1) page_._showInfo();
    return true;
  });
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  titleRow->set_name("header-title-button");
  auto* label = Gtk::make_managed<Gtk::Label>(t.empty() ? m.solverUntitled() : t);
  style(*label, "solver-title");
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_xalign(0);
  titleRow->pack_start(*label, false, true);
  auto* info = glyph("info", static_cast<int>(fontSize - 1), Gdk::RGBA("rgba(255,255,255,0.9)"));
  info->set_name("header-title-info");
  titleRow->pack_start(*info, false, false);
  column->pack_start(*titleRow, false, false);
  status_ = Gtk::make_managed<DrawnLine>(DrawnLine::Width::cut, 0.0F);
  style(*status_, "solver-status");
  status_->setFeatures("tnum");
  column->pack_start(*status_, false, false);
  area->add(*column);
  if (!compact_) status_->setText(wideStatus());
  return area;
}

Gtk::Widget* SolverHeader::chip(Gtk::Image*& icon, Gtk::Widget& text) {
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  box->set_tooltip_text(L10n::current().solverPuzzleInfo());
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_size_request(-1, 44);
  auto* pill = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  style(*pill, "solver-chip");
  pill->set_valign(Gtk::ALIGN_CENTER);
  icon = Gtk::make_managed<Gtk::Image>();
  pill->pack_start(*icon, false, false);
  pill->pack_start(text, false, false);
  box->add(*pill);
  box->signal_button_release_event().connect([this](GdkEventButton* e) {
    if (e->button == 1) page_._showInfo();
    return true;
  });
  return box;
}

Gtk::Widget* SolverHeader::overflowMenu(const std::vector<std::string>& hidden, bool help) {
  const auto& m = L10n::current();
  auto* button = Gtk::make_managed<Gtk::MenuButton>();
  button->set_name("header-menu");
  style(*button, "solver-header-button");
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_image(*glyph("more_vert", 24, kWhite));
  button->set_tooltip_text(m.solverMoreTooltip());
  button->set_can_focus(false);
  button->set_valign(Gtk::ALIGN_CENTER);
  auto* menu = Gtk::make_managed<Gtk::Menu>();
  menu->set_name("header-menu-items");
  // A menu takes its text colour from the white header button it hangs from: it gets the
  // card's colours of its own. It opens leftwards from the button's end edge, which is the
  // end of the header, so that it stays inside the window.
  style(*menu, "solver-overflow-menu");
  menu->set_halign(Gtk::ALIGN_END);
  auto item = [&](const std::string& label, std::function<void()> run) {
    auto* i = Gtk::make_managed<Gtk::MenuItem>(label);
    i->set_size_request(-1, 48);
    i->signal_activate().connect(std::move(run));
    menu->append(*i);
  };
  bool before = false;
  if (help) {
    item(m.solverMenuHowToPlay(), [this] { page_._showHelp(); });
    before = true;
  }
  if (page_._canAddAnswers()) {
    item(m.solverAddAnswersPdf(), [this] { page_._addAnswers(); });
    before = true;
  }
  auto hiddenGroup = [&](const char* name) {
    return std::find(hidden.begin(), hidden.end(), name) != hidden.end();
  };
  bool divided = false;
  if (page_._assistsOn()) {
    for (AssistAction a : assist_menu::order) {
      bool reveal = assist_menu::isReveal(a);
      bool groupHidden = hiddenGroup("assist") || hiddenGroup(reveal ? "reveal" : "check");
      if (!page_._allows(a) || !groupHidden) continue;
      if (before && !divided) {
        menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
        divided = true;
      }
      item(assist_menu::label(a, m), [this, a] { page_._assistAction(a); });
    }
  }
  menu->signal_deactivate().connect([this] { page_._refocus(); });
  menu->show_all();
  button->set_popup(*menu);
  return button;
}

std::string SolverHeader::wideStatus() const {
  const auto& m = L10n::current();
  const Game& g = page_.game();
  std::vector<std::string> parts;
  if (g.puz().extras().unchecked) parts.push_back(m.solverUncheckedStatus());
  const Session* session = page_._session.get();
  if (const std::optional<std::string> trouble = connectionTrouble()) {
    parts.push_back(*trouble);
  } else if (page_._isClient()) {
    parts.push_back(
        m.solverPlayingInHostsGame(streamer::shownName(page_.settings(), session->hostName())));
  } else if (const HostSession* host = page_._hostSession()) {
    if (host->global()) {
      parts.push_back(m.solverHostingOnline());
    } else if (host->lan()) {
      parts.push_back(m.solverHostingWifi());
    }
  }
  const Caster& caster = castOpeners().caster();
  if (page_._tvHost() && caster.claimed()) parts.push_back(m.solverOnDevice(caster.target()->name));
  if (page_.dateLabel_) parts.push_back(*page_.dateLabel_);
  parts.push_back(g.puz().author());
  return solver_header::joinStatus(parts);
}

std::string SolverHeader::compactStatus() const {
  const auto& m = L10n::current();
  const Game& g = page_.game();
  std::vector<std::string> parts;
  // The trouble first: the line is cut at its end in a narrow window.
  const std::optional<std::string> trouble = connectionTrouble();
  if (trouble) parts.push_back(*trouble);
  parts.push_back(g.solved()
                      ? m.solverSolved()
                      : m.solverProgressPercent(solver_header::progressPercent(g.progress())));
  if (g.puz().extras().unchecked) parts.push_back(m.solverUncheckedStatus());
  if (page_.settings().showTimer) parts.push_back(formatTime(g.elapsedSeconds()));
  if (trouble) return solver_header::joinStatus(parts);
  if (page_._isClient()) {
    parts.push_back(
        m.solverInHostsGame(streamer::shownName(page_.settings(), page_._session->hostName())));
  } else if (const HostSession* host = page_._hostSession()) {
    if (host->global()) {
      parts.push_back(m.solverHostingOnlineShort());
    } else if (host->lan()) {
      parts.push_back(m.solverHostingWifiShort());
    }
  }
  return solver_header::joinStatus(parts);
}

std::optional<std::string> SolverHeader::connectionTrouble() const {
  if (!page_._session || !page_._hostAway) return std::nullopt;
  const auto& m = L10n::current();
  return page_._hostSession() ? m.solverHostReconnecting() : m.solverHostAway();
}

std::string SolverHeader::timeText() const {
  return timerLabel_ ? timerLabel_->text() : std::string();
}

std::string SolverHeader::statusText() const {
  return status_ ? status_->text() : std::string();
}

void SolverHeader::update() {
  const auto& m = L10n::current();
  const Game& g = page_.game();
  bool solved = g.solved();
  progressText_ = solved ? m.solverSolved()
                         : m.solverProgressPercent(solver_header::progressPercent(g.progress()));
  if (progressLabel_) {
    // A label lays the window out again at every new text, even the same one.
    if (progressLabel_->get_text() != progressText_) progressLabel_->set_text(progressText_);
    // The icon is set once per look: an image set again, even to the same picture or to
    // none (an icon missing from the assets), lays out the window again.
    if (solvedShown_ != solved) {
      progressIcon_->set(glyphPixbuf(solved ? "trophy" : "grid_on", 16, kWhite));
      solvedShown_ = solved;
    }
  }
  tick();
}

void SolverHeader::tick() {
  const Game& g = page_.game();
  if (timerLabel_) {
    timerLabel_->setText(formatTime(g.elapsedSeconds()));
    if (!timerIconSet_) {
      timerIcon_->set(glyphPixbuf("timer", 16, kWhite));
      timerIconSet_ = true;
    }
  }
  if (compact_ && status_) status_->setText(compactStatus());
}

}  // namespace quillet
