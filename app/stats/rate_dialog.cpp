#include "stats/rate_dialog.hpp"

#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>

#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "platform/text.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr Argb kGold = 0xFFF5A524;

const Palette& palette() {
  return themeColors().dark ? Palette::dark() : Palette::light();
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

Gtk::Label* centred(const std::string& text, const char* style) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_max_width_chars(1);
  label->get_style_context()->add_class(style);
  return label;
}

}  // namespace

StarRating::StarRating(int value, std::function<void(int)> onChanged, int size)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      value_(value),
      onChanged_(std::move(onChanged)),
      size_(size) {
  set_halign(Gtk::ALIGN_CENTER);
  const int margin = static_cast<int>(0.06 * size + 0.5);
  for (int n = 1; n <= 5; ++n) {
    auto* star = Gtk::make_managed<Gtk::Button>();
    star->set_relief(Gtk::RELIEF_NONE);
    star->get_style_context()->add_class("quillet-star");
    star->set_margin_start(margin);
    star->set_margin_end(margin);
    star->set_name("star-" + std::to_string(n));
    star->set_focus_on_click(false);
    star->signal_clicked().connect([this, n] {
      if (onChanged_) onChanged_(n == value_ ? 0 : n);
    });
    star->signal_enter_notify_event().connect([this, n](GdkEventCrossing*) {
      hover_ = n;
      refresh();
      return false;
    });
    star->signal_leave_notify_event().connect([this](GdkEventCrossing*) {
      hover_.reset();
      refresh();
      return false;
    });
    stars_[static_cast<std::size_t>(n - 1)] = star;
    pack_start(*star, false, false);
  }
  refresh();
  signal_theme_changed().connect(sigc::mem_fun(*this, &StarRating::refresh));
}

void StarRating::setValue(int value) {
  value_ = value;
  refresh();
}

void StarRating::refresh() {
  const int count = shown();
  for (int n = 1; n <= 5; ++n) {
    const bool filled = n <= count;
    // The star under the pointer is drawn a little larger.
    const int size = hover_ == n ? static_cast<int>(size_ * 1.18 + 0.5) : size_;
    auto* image = glyph(filled ? "star-fill" : "star", size,
                        filled ? rgba(kGold) : themeColors().outlineVariant);
    image->set_size_request(static_cast<int>(size_ * 1.18 + 0.5), -1);
    Gtk::Button& star = *stars_[static_cast<std::size_t>(n - 1)];
    star.set_image(*image);
    star.set_always_show_image(true);
  }
}

std::string RateDialog::wordFor(int stars, const AppLocalizations& m) {
  switch (stars) {
    case 1:
      return m.libraryRateOne();
    case 2:
      return m.libraryRateTwo();
    case 3:
      return m.libraryRateThree();
    case 4:
      return m.libraryRateFour();
    case 5:
      return m.libraryRateFive();
    default:
      return m.libraryRateNone();
  }
}

RateDialog::RateDialog(Gtk::Window& parent, Options options)
    : KitDialog(parent, {{}, options.title, 460}),
      options_(std::move(options)),
      value_(std::clamp(options_.stars, 0, 5)) {
  const AppLocalizations& m = L10n::current();
  set_name("rate-dialog");
  auto* icon = glyph("celebration", 40, rgba(palette().success));
  icon->set_margin_bottom(16);
  get_content_area()->pack_start(*icon, false, false);
  get_content_area()->reorder_child(*icon, 0);
  icon->show();

  Gtk::Box& box = content();
  box.set_spacing(16);
  auto* message = centred(options_.message, "quillet-rate-message");
  message->set_name("rate-message");
  box.pack_start(*message, false, false);
  if (options_.badge) {
    options_.badge->set_halign(Gtk::ALIGN_CENTER);
    box.pack_start(*options_.badge, false, false);
  }
  if (options_.constructorNote && !trimmed(*options_.constructorNote).empty()) {
    auto* note = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    note->set_name("constructor-message");
    note->get_style_context()->add_class("quillet-constructor-note");
    auto* heading = Gtk::make_managed<Gtk::Label>(m.libraryRateFromConstructor());
    heading->set_xalign(0);
    heading->get_style_context()->add_class("quillet-constructor-heading");
    auto* text = Gtk::make_managed<Gtk::Label>(trimmed(*options_.constructorNote));
    text->set_xalign(0);
    text->set_line_wrap(true);
    text->set_max_width_chars(1);
    text->set_selectable(true);
    note->pack_start(*heading, false, false);
    note->pack_start(*text, false, false);
    box.pack_start(*note, false, false);
  }
  rating_ = Gtk::make_managed<StarRating>(
      value_, [this](int stars) { choose(stars); }, contentWidth() < 330 ? 36 : 44);
  box.pack_start(*rating_, false, false);
  word_ = centred(wordFor(value_, m), "quillet-rate-word");
  word_->set_name("rate-word");
  wordText_ = word_->get_text();
  box.pack_start(*word_, false, false);
  if (options_.onSeeStats) {
    auto* stats = Gtk::make_managed<Gtk::Button>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*glyph("monitoring", 18, themeColors().primary), false, false);
    row->pack_start(*Gtk::make_managed<Gtk::Label>(m.statsSeeYours()), false, false);
    stats->add(*row);
    stats->set_name("finish-see-stats");
    stats->set_halign(Gtk::ALIGN_CENTER);
    stats->get_style_context()->add_class("quillet-text-button");
    stats->signal_clicked().connect([this] { response(seeStatsResponse); });
    box.pack_start(*stats, false, false);
  }
  box.show_all();

  if (options_.cancelable) addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  if (options_.onShare) {
    Gtk::Button& share = addAction(m.libraryRateShare(), shareResponse, false);
    share.set_image(*glyph("share", 18, themeColors().primary));
    share.set_always_show_image(true);
    share.set_name("finish-share");
  }
  addAction(options_.confirmLabel.value_or(m.homeMarkDone()), Gtk::RESPONSE_OK, true)
      .set_name("rate-done");
  set_default_response(Gtk::RESPONSE_OK);
  if (!options_.dismissible) {
    set_deletable(false);
    signal_delete_event().connect([](GdkEventAny*) { return true; }, false);
  }
}

void RateDialog::choose(int stars) {
  value_ = std::clamp(stars, 0, 5);
  rating_->setValue(value_);
  wordText_ = wordFor(value_, L10n::current());
  word_->set_text(wordText_);
}

Task<std::optional<int>> RateDialog::ask(Watched<Gtk::Window> parent, Options options) {
  Gtk::Window* window = parent.get();
  if (!window) co_return std::nullopt;
  auto dialog = std::make_unique<RateDialog>(*window, std::move(options));
  RateDialog* shown = dialog.get();
  auto accept = [shown](int response) {
    if (response == shareResponse) {
      if (shown->options_.onShare) shown->options_.onShare();
      return false;
    }
    // A dialog that may not be dismissed ends only through its buttons.
    return response == Gtk::RESPONSE_OK || response == seeStatsResponse ||
           response == Gtk::RESPONSE_CANCEL || shown->options_.dismissible;
  };
  auto read = [](RateDialog& d, int response) {
    std::optional<int> stars;
    if (response == Gtk::RESPONSE_OK || response == seeStatsResponse) stars = d.value();
    if (response == seeStatsResponse && d.options_.onSeeStats) d.options_.onSeeStats();
    return stars;
  };
  Task<std::optional<int>> rated = runDialog(std::move(dialog), read, accept);
  auto stars = co_await rated;
  co_return stars;
}

}  // namespace quillet
