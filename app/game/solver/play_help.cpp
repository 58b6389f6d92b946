/*
 * Builds and shows the how-to-play dialog: three topics, each a sample picture beside a heading
 * and its lines of text, then a switch and the buttons. The helpers make managed widgets that are
 * packed into the dialog's content box, so the box's widget tree owns them. The wording depends on
 * whether the player uses touch and whether the layout is compact. The dialog runs detached, so
 * showPlayHelp returns without waiting for an answer, and the callbacks are copied into the
 * handlers that need them later.
 */
#include "game/solver/play_help.hpp"

#include <gtkmm/drawingarea.h>
#include <gtkmm/separator.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// A sample square drawn like a white square of the grid: a pencilled guess or inked text,
// shrunk to fit and never scaled by the text scale.
class SampleSquare : public Gtk::DrawingArea {
 public:
  SampleSquare(std::string text, bool guess, int size = 52)
      : text_(std::move(text)), guess_(guess), size_(size) {
    set_size_request(size, size);
    set_valign(Gtk::ALIGN_START);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The palette is picked on each draw, so a redraw after a theme change uses the new colours.
    const Palette& p = themeColors().dark ? Palette::dark() : Palette::light();
    auto set = [&](Argb c) {
      cr->set_source_rgb(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    };
    set(p.square);
    cr->rectangle(0, 0, size_, size_);
    cr->fill();
    set(p.block);
    cr->set_line_width(2);
    // A line of width 2 is centred on its path, so insetting the path by 1 keeps the whole border
    // inside the square.
    cr->rectangle(1, 1, size_ - 2, size_ - 2);
    cr->stroke();
    auto layout = create_pango_layout(text_);
    Pango::FontDescription font("DejaVu Sans");
    // Counts characters, not bytes, so a single accented letter still gets the large size.
    bool single = g_utf8_strlen(text_.c_str(), -1) == 1;
    // An absolute size is in device units rather than points, which keeps the font resolution, and
    // with it the text scale, out of the result.
    font.set_absolute_size((single ? 28 : 13) * PANGO_SCALE);
    font.set_weight(guess_ ? Pango::WEIGHT_NORMAL : Pango::WEIGHT_BOLD);
    layout->set_font_description(font);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    double room = size_ - 4;
    // Only shrinks: in a 52 px square the room is 48 px, so text 60 px wide is drawn at 0.8 and
    // narrower text keeps its size.
    double scale = w > room ? room / w : 1;
    set(guess_ ? p.pencil : p.letter);
    cr->save();
    // With the origin moved to the centre before scaling, the text stays centred at whatever scale
    // was chosen.
    cr->translate(size_ / 2.0, size_ / 2.0);
    cr->scale(scale, scale);
    cr->move_to(-w / 2.0, -h / 2.0);
    layout->show_in_cairo_context(cr);
    cr->restore();
    return true;
  }

 private:
  std::string text_;
  bool guess_;
  int size_;
};

Gtk::Label* line(const std::string& text) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // A tiny natural width stops long text from widening the dialog; the label wraps at the width
  // its box gives it instead.
  l->set_max_width_chars(1);
  l->get_style_context()->add_class("help-line");
  // The dialog's body text: without a colour of its own a line took the toolkit's dark
  // text, unreadable on a dark theme's card.
  l->get_style_context()->add_class("quillet-dialog-body");
  return l;
}

// The sample keeps its own width and the text column takes the rest of the row. The heading is
// made by line() too, then swaps the body class for the title one.
Gtk::Widget* topic(std::string_view icon, const std::string& heading, Gtk::Widget& sample,
                   const std::vector<std::string>& lines) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  row->pack_start(sample, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = glyph(icon, 18, themeColors().primary);
  image->set_valign(Gtk::ALIGN_START);
  image->set_margin_top(2);
  head->pack_start(*image, false, false);
  auto* title = line(heading);
  title->get_style_context()->remove_class("quillet-dialog-body");
  title->get_style_context()->add_class("quillet-row-title");
  head->pack_start(*title, true, true);
  column->pack_start(*head, false, false);
  for (const auto& text : lines) column->pack_start(*line(text), false, false);
  row->pack_start(*column, true, true);
  row->set_margin_bottom(24);
  return row;
}

}  // namespace

void showPlayHelp(Gtk::Window& parent, bool compact, bool inTopBar,
                  std::function<void(bool)> onTopBarChanged, std::function<void()> openShortcuts,
                  bool touch, std::function<void()> closed) {
  const auto& m = L10n::current();
  auto owned =
      std::make_unique<KitDialog>(parent, KitDialog::Options{"help", m.howToPlayTitle(), 480});
  // Kept because `owned` is moved into runDialog at the end; the pointer is used only before that.
  KitDialog* dialog = owned.get();
  dialog->set_name("how-to-play");
  auto& box = dialog->content();
  box.pack_start(
      *topic(icons::pencilOn, m.howToPlayPencilTitle(), *Gtk::make_managed<SampleSquare>("S", true),
             {touch ? m.howToPlayPencilTouch() : m.howToPlayPencilKeys(),
              touch ? m.howToPlayPencilOneTouch() : m.howToPlayPencilOneKeys()}),
      false, false);
  auto* tileBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The same 52 px as a SampleSquare, so the text columns of all three topics start at the same
  // place.
  tileBox->set_size_request(52, 52);
  auto* tile = Gtk::make_managed<IconTile>("view_sidebar", TileTone::normal);
  tile->set_halign(Gtk::ALIGN_CENTER);
  tile->set_valign(Gtk::ALIGN_CENTER);
  tileBox->pack_start(*tile, true, false);
  tileBox->set_valign(Gtk::ALIGN_START);
  box.pack_start(*topic("view_sidebar", m.howToPlayClueListTitle(), *tileBox,
                        {compact ? m.howToPlayClueListCompact() : m.howToPlayClueListWide()}),
                 false, false);
  // One string serves both the square and the sentence about it, so the two show the same example.
  std::string example = m.howToPlayRebusExample();
  box.pack_start(*topic(icons::textFields, m.howToPlayRebusTitle(),
                        *Gtk::make_managed<SampleSquare>(example, false),
                        {m.howToPlayRebusWhat(),
                         touch ? m.howToPlayRebusTouch(example) : m.howToPlayRebusKeys(example)}),
                 false, false);

  // The top-bar switch: each change is applied at once.
  box.pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_name("help-top-bar-switch");
  row->set_margin_top(8);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->pack_start(*line(m.howToPlayShowInTopBar()), false, false);
  auto* hint = line(m.howToPlayShowInTopBarHint());
  hint->get_style_context()->remove_class("quillet-dialog-body");
  TextStyles::caption(*hint);
  texts->pack_start(*hint, false, false);
  row->pack_start(*texts, true, true);
  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  // Set before the handler is connected, so the starting value is not reported as a change.
  toggle->set_active(inTopBar);
  toggle->set_valign(Gtk::ALIGN_CENTER);
  toggle->property_active().signal_changed().connect([toggle, onTopBarChanged] {
    if (onTopBarChanged) onTopBarChanged(toggle->get_active());
  });
  row->pack_start(*toggle, false, false);
  box.pack_start(*row, false, false);

  // Its response, RESPONSE_APPLY, is what leads to `openShortcuts` below; touch players get no
  // such button.
  if (!touch) dialog->addAction(m.keymapPageTitle(), Gtk::RESPONSE_APPLY, false);
  auto& gotIt = dialog->addAction(m.howToPlayGotIt(), Gtk::RESPONSE_OK, true);
  box.show_all();
  // The dialog opens at its top: the first control to get the focus would otherwise be
  // the switch at the bottom, which scrolls the text into view of it.
  dialog->set_default_response(Gtk::RESPONSE_OK);
  gotIt.grab_focus();
  // `closed` runs for every response and before `openShortcuts`, so the caller has dealt with the
  // end of this dialog by the time the shortcuts open.
  detach(runDialog(std::move(owned)), [openShortcuts, closed](int response) {
    if (closed) closed();
    if (response == Gtk::RESPONSE_APPLY && openShortcuts) openShortcuts();
  });
}

}  // namespace quillet
