/*
 * Puts a word's answer pattern on screen as a label and supplies the settings row that switches
 * such patterns on and off. The label's refresh pulls the squares and breaks from the game, turns
 * the runs into Pango markup and sets the text and the accessible name. It runs once at
 * construction and again whenever the game or the theme signals a change. The row's switch passes
 * its new value on through the caller's update function.
 */
#include "game/grid/answer_pattern_view.hpp"

#include <glibmm/markup.h>
#include <gtkmm/switch.h>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// Adding 0.5 before the cast rounds to the nearest step: a component of 0.5 gives 128, where a
// bare cast would give 127.
std::string hex(const Gdk::RGBA& c) {
  return color::hex(color::fromRgb(static_cast<int>(c.get_red() * 255 + 0.5),
                                   static_cast<int>(c.get_green() * 255 + 0.5),
                                   static_cast<int>(c.get_blue() * 255 + 0.5)));
}

}  // namespace

// The text size is 13 * 1024 * 3 / 4 = 9984, in 1024ths of a point: 9.75 points, or 13 pixels at
// 96 dots per inch. Multiplying first keeps the whole-number division exact.
std::string answerPatternMarkup(const std::vector<PatternRun>& runs, bool dim) {
  const ThemeColors& colors = themeColors();
  const Palette& palette = colors.dark ? Palette::dark() : Palette::light();
  const std::string outline = hex(colors.outline);
  // Dimming changes the base ink alone; revealed, wrong and pencilled letters keep their colours.
  const std::string base = dim ? outline : color::hex(palette.ink);
  auto ink = [&](PatternInk which) -> std::string {
    switch (which) {
      case PatternInk::base:
        return base;
      case PatternInk::outline:
        return outline;
      case PatternInk::revealed:
        return color::hex(palette.revealed);
      case PatternInk::wrong:
        return color::hex(palette.wrong);
      case PatternInk::pencil:
        return color::hex(palette.pencil);
    }
    // Reached only by a value outside the enum, which then gets the base ink.
    return base;
  };
  // 13 pixels, letter spacing 0.4, tabular figures.
  std::string out = "<span size=\"" + std::to_string(13 * PANGO_SCALE * 3 / 4) +
                    "\" letter_spacing=\"" + std::to_string(410) +
                    "\" font_features=\"tnum\" foreground=\"" + base + "\">";
  for (const PatternRun& run : runs) {
    out +=
        "<span foreground=\"" + ink(run.ink) + "\" weight=\"" + std::to_string(run.weight) + "\"";
    if (run.struck) {
      out += " strikethrough=\"true\" strikethrough_color=\"" + color::hex(palette.wrong) + "\"";
    }
    // Escaped because a "<" or "&" among the letters would otherwise be read as markup and spoil
    // the whole label.
    out += ">" + Glib::Markup::escape_text(run.text).raw() + "</span>";
  }
  return out + "</span>";
}

AnswerPattern::AnswerPattern(Game& game, const Word& word, bool dim)
    : game_(game), word_(word), dim_(dim) {
  set_name("answer-" + word.label());
  set_margin_top(2);
  set_xalign(0);
  set_line_wrap(true);
  set_selectable(false);
  refresh();
  // Tracking the label ends both connections when it is destroyed, so a later signal does not
  // reach a dead widget.
  game_.signal_changed().connect(sigc::track_obj([this] { refresh(); }, *this));
  signal_theme_changed().connect(sigc::track_obj([this] { refresh(); }, *this));
}

void AnswerPattern::refresh() {
  const std::string markup = answerPatternMarkup(
      answerPatternRuns(answerSquares(game_, word_), answerPatternBreaks(game_, word_)), dim_);
  // The theme's colours are part of the markup, so a theme change gets through this test, while a
  // change elsewhere in the grid leaves the label and its layout alone.
  if (markup != markup_) {
    markup_ = markup;
    set_markup(markup_);
  }
  // Every change of the game comes here, for every clue's pattern: the name is given again
  // only when it changed, as each naming is sent to the assistive technologies listening.
  std::string spoken = answerPatternLabel(game_, word_, L10n::current());
  if (spoken != spoken_) {
    spoken_ = std::move(spoken);
    get_accessible()->set_name(spoken_);
  }
}

// The row is a managed widget, to be owned by the container it is put into. `settings` is kept by
// reference in the switch's handler and has to outlive the row.
Gtk::Widget* answersUnderCluesRow(Settings& settings, SettingsUpdate update,
                                  const Widths::Insets& insets) {
  const AppLocalizations& t = L10n::current();
  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  toggle->set_active(settings.answersUnderClues);
  toggle->set_valign(Gtk::ALIGN_CENTER);
  toggle->get_accessible()->set_name(t.solverSettingsAnswersUnderClues());
  ListRow::Options options;
  options.title = t.solverSettingsAnswersUnderClues();
  options.subtitle = t.solverSettingsAnswersUnderCluesSubtitle();
  options.trailing = toggle;
  // A tap on the row flips the switch rather than the setting, so taps and the switch itself go
  // through the one handler below.
  options.onTap = [toggle] { toggle->set_active(!toggle->get_active()); };
  auto* row = Gtk::make_managed<ListRow>(std::move(options));
  row->set_name("answers-under-clues");
  row->set_margin_start(insets.left);
  row->set_margin_top(insets.top);
  row->set_margin_end(insets.right);
  row->set_margin_bottom(insets.bottom);
  toggle->property_active().signal_changed().connect(
      [toggle, &settings, update = std::move(update)] {
        const bool on = toggle->get_active();
        // Nothing is passed on when the setting already has this value.
        if (settings.answersUnderClues == on) return;
        // The change is handed over as a function, so the setting is written when `update` runs it
        // and not by this handler.
        update([&settings, on] { settings.answersUnderClues = on; });
      });
  return row;
}

}  // namespace quillet
