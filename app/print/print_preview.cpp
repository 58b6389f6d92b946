/*
 * Shows a puzzle as PDF pages and prints or saves it. The page holds a paper format and, where a
 * print edition exists, a choice between that edition and the app's own layout; changing either
 * one refreshes the controls and asks `pdf` for bytes, which are made once per format and kept.
 * PdfPagesView turns the bytes into a poppler document and draws it. Printing and saving both go
 * through `run`, whose busy flag lets one job run at a time and locks the choices meanwhile. Work
 * that resumes after a wait checks a lifetime token before it touches the page.
 */
#include "print/print_preview.hpp"

#include <gdkmm/screen.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/label.h>
#include <gtkmm/pagesetup.h>
#include <gtkmm/printoperation.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>
#include <poppler.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "about/shell_pages.hpp"
#include "formats/format_registry.hpp"
#include "import/add_dialog.hpp"
#include "import/save_bytes_io.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "library/library_entry.hpp"
#include "puzzle/puz_file.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/dates.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr int kMaxPageWidth = 680;
// The space above, between and below the sheets, and the least space at either side. `on_draw` and
// `layoutPages` must use it alike, or the drawn sheets would not fit the requested height.
constexpr int kPageGap = 16;

void addClass(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

void useStyle() {
  // One provider serves the whole process. Both the view and the page call this, and calls after
  // the first return at once.
  static Glib::RefPtr<Gtk::CssProvider> provider;
  if (provider) return;
  provider = Gtk::CssProvider::create();
  provider->load_from_data(
      ".quillet-print-area { background-color: @m3_surface_container; }\n"
      ".quillet-print-bar { background-color: @m3_surface_container_high; "
      "border-top: 1px solid @m3_outline_variant; box-shadow: 0 -1px 3px alpha(#000000, 0.12); }\n"
      ".quillet-segments radiobutton, .quillet-segments button { border-radius: 0; "
      "padding: 6px 14px; background-image: none; background-color: transparent; "
      "border: 1px solid @m3_outline; box-shadow: none; color: @m3_on_surface; }\n"
      ".quillet-segments button:checked { background-color: @m3_secondary_container; }\n"
      ".quillet-segments button .quillet-button-label { color: @m3_on_surface; }\n"
      ".quillet-segments button:checked .quillet-button-label { "
      "color: @m3_on_secondary_container; }\n"
      ".quillet-segments button:first-child { border-radius: 999px 0 0 999px; }\n"
      ".quillet-segments button:last-child { border-radius: 0 999px 999px 0; }\n"
      ".quillet-segments button:disabled { opacity: 0.5; }\n");
  // One step above application priority, so that these rules win over styles added at that
  // priority.
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// The user's text scale factor, at most 1.3.
double textFactor() {
  return std::min(platformTextScale(), 1.3);
}

// GTK's paper width and height take the orientation into account, so a sheet turned to landscape
// in the print dialog gives a format wider than it is high.
PageFormat formatOf(const Glib::RefPtr<Gtk::PageSetup>& setup) {
  return {setup->get_paper_width(Gtk::UNIT_POINTS),  setup->get_paper_height(Gtk::UNIT_POINTS),
          setup->get_left_margin(Gtk::UNIT_POINTS),  setup->get_top_margin(Gtk::UNIT_POINTS),
          setup->get_right_margin(Gtk::UNIT_POINTS), setup->get_bottom_margin(Gtk::UNIT_POINTS)};
}

// The reverse of `formatOf`. The orientation stays portrait because the format's width and height
// are used as they stand.
Glib::RefPtr<Gtk::PageSetup> pageSetupOf(const PageFormat& format, const std::string& name) {
  auto setup = Gtk::PageSetup::create();
  setup->set_paper_size(Gtk::PaperSize(name, name, format.width, format.height, Gtk::UNIT_POINTS));
  setup->set_orientation(Gtk::PAGE_ORIENTATION_PORTRAIT);
  setup->set_left_margin(format.marginLeft, Gtk::UNIT_POINTS);
  setup->set_top_margin(format.marginTop, Gtk::UNIT_POINTS);
  setup->set_right_margin(format.marginRight, Gtk::UNIT_POINTS);
  setup->set_bottom_margin(format.marginBottom, Gtk::UNIT_POINTS);
  return setup;
}

// A PDF document read from bytes the caller keeps alive; none when they are no PDF.
PopplerDocument* openPdf(const std::vector<std::uint8_t>& bytes, std::string* error) {
  // The GBytes only points into the vector. The vector must not be changed or freed while the
  // document lives, which is why both users of this function keep the two side by side.
  GBytes* data = g_bytes_new_static(bytes.data(), bytes.size());
  GError* failure = nullptr;
  PopplerDocument* document = poppler_document_new_from_bytes(data, nullptr, &failure);
  g_bytes_unref(data);
  if (!document && error) *error = failure ? failure->message : "not a PDF";
  if (failure) g_error_free(failure);
  return document;
}

// Makes one button of a joined row. The group is passed by reference so that the buttons made with
// it exclude one another.
Gtk::RadioButton* segment(Gtk::RadioButton::Group& group, std::string_view icon,
                          const std::string& text) {
  auto* button = Gtk::make_managed<Gtk::RadioButton>(group);
  // Draws the radio button as a plain toggle button, without the round mark.
  button->set_mode(false);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  if (!icon.empty()) {
    box->pack_start(*themedIcon(icon, 18, [](const ThemeColors& c) { return c.onSurface; }), false,
                    false);
  }
  // Scaled down rather than widening the bar in a narrow window.
  box->pack_start(*Gtk::make_managed<ButtonLabel>(text), true, true);
  box->set_halign(Gtk::ALIGN_CENTER);
  button->add(*box);
  return button;
}

}  // namespace

// ---- The pages of a PDF.

class PdfPagesView::Pages : public Gtk::DrawingArea {
 public:
  explicit Pages(PdfPagesView& view) : view_(view) {}
  // Needed for every new document: a kept surface is matched by its width alone, so an old page of
  // the same width would be drawn again.
  void clear() { cache_.clear(); }

 protected:
  // Walks down the sheets and draws those that touch the exposed area. A sheet is rendered when it
  // first comes into view and its image is kept, so scrolling back only copies pixels. The
  // positions must add up as they do in `layoutPages`.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    PopplerDocument* document = view_.document_;
    const int width = view_.pageWidth_;
    if (!document || width <= 0) return true;
    const int count = poppler_document_get_n_pages(document);
    // Keeps the images already made; new slots are null and are filled when their page is first
    // seen.
    cache_.resize(static_cast<std::size_t>(count));
    // Rounded to a whole pixel so that the images are not blurred: 801 wide with a 680 sheet gives
    // 60, not 60.5.
    const double left = std::floor((get_allocated_width() - width) / 2.0);
    double top = kPageGap;
    double clipTop = 0, clipBottom = 0, x1 = 0, x2 = 0;
    cr->get_clip_extents(x1, clipTop, x2, clipBottom);
    for (int i = 0; i < count; ++i) {
      const auto [w, h] = view_.pageSize(i);
      // Points to pixels: a page of 600 by 800 points at a width of 300 has the scale 0.5 and the
      // height 400.
      const double scale = w > 0 ? width / w : 1;
      const double height = std::ceil(h * scale);
      if (top + height >= clipTop && top <= clipBottom) {
        auto& surface = cache_[static_cast<std::size_t>(i)];
        // After a resize the kept image has the wrong width, and the page is rendered afresh
        // instead of being stretched.
        if (!surface || surface->get_width() != width) {
          surface =
              Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, static_cast<int>(height));
          auto page = Cairo::Context::create(surface);
          // A PDF page paints only its own marks, so the white of the paper has to be laid down
          // first.
          page->set_source_rgb(1, 1, 1);
          page->paint();
          page->scale(scale, scale);
          if (PopplerPage* p = poppler_document_get_page(document, i)) {
            poppler_page_render(p, page->cobj());
            g_object_unref(p);
          }
        }
        // A soft shadow under the sheet.
        cr->set_source_rgba(0, 0, 0, 0.18);
        // The offset leaves a thin strip visible at the right and the bottom once the sheet is
        // painted over it.
        cr->rectangle(left + 1, top + 2, width, height);
        cr->fill();
        cr->set_source(surface, left, top);
        cr->paint();
      }
      // Sheets outside the exposed area are counted too, or those after them would move up.
      top += height + kPageGap;
    }
    return true;
  }

 private:
  PdfPagesView& view_;
  std::vector<Cairo::RefPtr<Cairo::ImageSurface>> cache_;
};

// Builds three named children, of which one shows at a time: the spinner, the scrolled sheets and
// the box for an error. The show methods switch between them.
PdfPagesView::PdfPagesView() {
  useStyle();
  auto* loading = Gtk::make_managed<Spinner>(32);
  loading->set_halign(Gtk::ALIGN_CENTER);
  loading->set_valign(Gtk::ALIGN_CENTER);
  add(*loading, "loading");

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No sideways scrolling, since the sheets are fitted to the width of the view.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  pages_ = Gtk::make_managed<Pages>(*this);
  scroller->add(*pages_);
  add(*scroller, "pages");

  error_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  error_->set_valign(Gtk::ALIGN_CENTER);
  error_->set_halign(Gtk::ALIGN_CENTER);
  add(*error_, "error");
  addClass(*this, "quillet-print-area");
  set_vexpand(true);
  show_all();
  // Comes after `show_all`, because a stack does not switch to a child that is still hidden.
  set_visible_child("loading");
  // Runs on every allocation. `layoutPages` returns early when the sheet width is unchanged, so
  // the size it requests does not set off layouts without end.
  signal_size_allocate().connect([this](Gtk::Allocation& a) { layoutPages(a.get_width()); });
}

PdfPagesView::~PdfPagesView() {
  // Released in the destructor's body, while `bytes_`, which the document reads from, still
  // exists.
  if (document_) g_object_unref(document_);
}

void PdfPagesView::showLoading() {
  set_visible_child("loading");
}

void PdfPagesView::showPdf(std::vector<std::uint8_t> pdf) {
  // The old document reads from `bytes_`, so it must go before the bytes are replaced.
  if (document_) g_object_unref(document_);
  document_ = nullptr;
  pages_->clear();
  bytes_ = std::move(pdf);
  std::string error;
  document_ = openPdf(bytes_, &error);
  if (!document_) {
    showError(error);
    return;
  }
  // The computed width is at least 1, so 0 never matches it. This forces a layout for the new
  // document even if the view has kept its size.
  pageWidth_ = 0;
  layoutPages(get_allocated_width());
  set_visible_child("pages");
  pages_->queue_draw();
}

void PdfPagesView::showError(const std::string& text) {
  // Removes the card of an earlier error, which would otherwise stay above the new one.
  dropChildren(*error_);
  auto* card = Gtk::make_managed<StatusCard>(
      StatusCard::Options{std::string("error"), false, text, std::nullopt, true});
  // Leaves 16 pixels at each side, within 200 to 360: a view 300 wide gives 268, one 1000 wide
  // gives 360.
  card->set_size_request(std::min(360, std::max(200, get_allocated_width() - 32)), -1);
  error_->pack_start(*card, false, false);
  error_->show_all();
  set_visible_child("error");
}

int PdfPagesView::pageCount() const {
  return document_ ? poppler_document_get_n_pages(document_) : 0;
}

// Gives zeros when there is no document or the page cannot be opened; callers then use a scale of
// 1 instead of dividing by zero.
std::pair<double, double> PdfPagesView::pageSize(int page) const {
  double w = 0, h = 0;
  if (PopplerPage* p = document_ ? poppler_document_get_page(document_, page) : nullptr) {
    poppler_page_get_size(p, &w, &h);
    g_object_unref(p);
  }
  return {w, h};
}

// Fits the sheets to the view and requests their full height, which the scroller needs. A view 400
// wide gives sheets of 368, and one 1000 wide gives 680. Two pages of 600 by 800 points in a view
// 332 wide become 300 by 400 each, and the height is 16 + 400 + 16 + 400 + 16 = 848.
void PdfPagesView::layoutPages(int width) {
  const int pageWidth = std::clamp(width - 2 * kPageGap, 1, kMaxPageWidth);
  if (pageWidth == pageWidth_ || !document_) return;
  pageWidth_ = pageWidth;
  double total = kPageGap;
  for (int i = 0; i < pageCount(); ++i) {
    const auto [w, h] = pageSize(i);
    total += std::ceil(h * (w > 0 ? pageWidth / w : 1)) + kPageGap;
  }
  pages_->set_size_request(-1, static_cast<int>(total));
  pages_->queue_draw();
}

// ---- The page.

struct PrintPreviewPage::Rendering {
  PageFormat format;
  // False while the document is being made. Once true, either `error` is set or `bytes` holds the
  // result.
  bool done = false;
  std::vector<std::uint8_t> bytes;
  std::exception_ptr error;
  // Calls of `pdf` that came while the document was being made; `fill` wakes them.
  std::vector<Later<bool>> waiters;
};

// Makes the document for one format and records how it went. It runs detached, so an exception is
// stored here for `pdf` to rethrow to whoever asks for this format.
Task<void> PrintPreviewPage::fill(Document document, std::shared_ptr<Rendering> r) {
  try {
    r->bytes = co_await document(r->format);
  } catch (...) {
    r->error = std::current_exception();
  }
  // Set before the waiters are woken, since they go on to read the result.
  r->done = true;
  // The list is emptied first, so that nothing a woken waiter does can change the list being
  // walked.
  for (auto& waiter : std::exchange(r->waiters, {})) waiter.give(true);
}

namespace {

// The paper a page starts on: Letter where the language's country prints on it (the
// United States and Canada), A4 everywhere else.
PageFormat defaultPaper(const Locale& locale) {
  const bool letter = locale.countryCode == "US" || locale.countryCode == "CA";
  return letter ? PageFormat::letter() : PageFormat::a4();
}

}  // namespace

// The order matters: the constructor's button names and the paper name in `printNow` both take
// index 0 to be Letter. The list is built at each call, so the label follows the current language.
std::vector<PrintPaper> printPapers() {
  return {{L10n::current().printPaperLetter(), PageFormat::letter()}, {"A4", PageFormat::a4()}};
}

// One choice for all previews in the process, returned by reference so that it can be set. It
// starts on the print edition.
bool& PrintPreviewPage::usePrintEdition() {
  static bool use = true;
  return use;
}

// When a path is set, `printNow` exports to that file and shows no print dialog.
std::optional<std::string>& PrintPreviewPage::printToFile() {
  static std::optional<std::string> path;
  return path;
}

// Drops control characters and those that Windows forbids in file names, then trims the ends.
// "A/B: C?" becomes "AB C.pdf", and a name with nothing left becomes "Puzzle.pdf".
std::string PrintPreviewPage::fileName(std::string_view name) {
  std::string kept;
  for (const char c : name) {
    // Where char is signed, the bytes of non-ASCII UTF-8 letters are negative and would be dropped
    // as control characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) continue;
    kept += c;
  }
  const auto first = kept.find_first_not_of(" \t\n\r\f\v");
  const auto last = kept.find_last_not_of(" \t\n\r\f\v");
  kept = first == std::string::npos ? std::string() : kept.substr(first, last - first + 1);
  return (kept.empty() ? std::string("Puzzle") : kept) + ".pdf";
}

// Builds the page from top to bottom: title bar, source choice, preview, and the bar with paper
// and buttons. The handlers only call the choose, save and print methods; what shows and what can
// be used is settled by `relayout` and `refreshControls` at the end.
PrintPreviewPage::PrintPreviewPage(Options options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), options_(std::move(options)) {
  paper_ = defaultPaper(L10n::currentLocale());
  useStyle();
  useShellPagesStyle();
  addClass(*this, "quillet-page");
  const AppLocalizations& l10n = L10n::current();

  title_ = Gtk::make_managed<Gtk::Label>(l10n.printPreviewTitleNamed(options_.name));
  title_->set_name("print-title");
  title_->set_xalign(0);
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  addClass(*title_, "quillet-app-bar-title");
  pack_start(*Gtk::make_managed<QuilletAppBar>(*title_), false, false);

  // Without a print edition there is no choice of source and `sources_` stays empty, which
  // `refreshControls` allows for.
  if (options_.printEdition) {
    sourceBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    addClass(*sourceBox_, "linked");
    addClass(*sourceBox_, "quillet-segments");
    sourceBox_->set_halign(Gtk::ALIGN_CENTER);
    sourceBox_->set_margin_top(12);
    sourceBox_->set_margin_bottom(12);
    Gtk::RadioButton::Group group;
    sources_.push_back(segment(group, "picture_as_pdf", l10n.printSourceOriginal()));
    sources_.push_back(segment(group, icons::gridOn, "QUILLET"));
    sources_[0]->set_name("print-source-original");
    sources_[1]->set_name("print-source-layout");
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      sourceBox_->pack_start(*sources_[i], false, false);
      sources_[i]->signal_toggled().connect([this, i] {
        // A switch toggles two buttons, one off and one on. Only the one turned on acts, and
        // neither does while `refreshControls` is setting them.
        if (!syncing_ && sources_[i]->get_active()) chooseOriginal(i == 0);
      });
    }
    pack_start(*sourceBox_, false, false);
  }

  preview_ = Gtk::make_managed<PdfPagesView>();
  pack_start(*preview_, true, true);

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  addClass(*bar, "quillet-print-bar");
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  inner->set_margin_start(16);
  inner->set_margin_end(16);
  inner->set_margin_top(12);
  inner->set_margin_bottom(12);
  bar->pack_start(*inner, true, true);

  paperBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  addClass(*paperBox_, "linked");
  addClass(*paperBox_, "quillet-segments");
  paperBox_->set_homogeneous(true);
  // Keeps the final `show_all` from revealing the box, whose visibility `refreshControls` decides.
  // That call then skips the buttons inside too, so each is shown on its own below.
  paperBox_->set_no_show_all(true);
  Gtk::RadioButton::Group papers;
  const std::vector<PrintPaper> choices = printPapers();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    auto* button = segment(papers, "", choices[i].label);
    button->set_name(i == 0 ? "print-paper-letter" : "print-paper-a4");
    button->show_all();
    button->signal_toggled().connect([this, i, button] {
      if (!syncing_ && button->get_active()) choosePaper(i);
    });
    papers_.push_back(button);
    paperBox_->pack_start(*button, true, true);
  }
  inner->pack_start(*paperBox_, false, false);
  spacer_ = Gtk::make_managed<Gtk::Box>();  // the free room between the choice and the buttons
  inner->pack_start(*spacer_, true, true);

  saveButton_ = Gtk::make_managed<Gtk::Button>();
  saveButton_->set_name("print-save");
  addClass(*saveButton_, "quillet-outlined-button");
  saveButton_->set_tooltip_text(l10n.printSaveAsPdf());
  auto* saveBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  saveBox->pack_start(*themedIcon("download", 20, [](const ThemeColors& c) { return c.primary; }),
                      false, false);
  saveLabel_ = Gtk::make_managed<ButtonLabel>(l10n.printSaveAsPdf());
  // `relayout` decides whether this label shows, and `show_all` must not override it. The same
  // holds for the print label.
  saveLabel_->set_no_show_all(true);
  saveBox->pack_start(*saveLabel_, false, false);
  saveButton_->add(*saveBox);
  // Nobody awaits the task; `run` reports a failure on the page itself.
  saveButton_->signal_clicked().connect([this] { save().detach(); });
  inner->pack_start(*saveButton_, false, false);

  printButton_ = Gtk::make_managed<Gtk::Button>();
  printButton_->set_name("print-print");
  addClass(*printButton_, "quillet-filled-button");
  auto* printBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  printIcon_ = Gtk::make_managed<Gtk::Stack>();
  printIcon_->add(*themedIcon("print", 20, [](const ThemeColors& c) { return c.onPrimary; }),
                  "icon");
  auto* spinner = Gtk::make_managed<Spinner>(18);
  spinner->start();
  printIcon_->add(*spinner, "busy");
  printBox->pack_start(*printIcon_, false, false);
  printLabel_ = Gtk::make_managed<ButtonLabel>(l10n.printPrint());
  printLabel_->set_no_show_all(true);
  printBox->pack_start(*printLabel_, false, false);
  printButton_->add(*printBox);
  printButton_->signal_clicked().connect([this] { print().detach(); });
  inner->pack_start(*printButton_, false, false);
  pack_start(*bar, false, false);

  show_all();
  // There is no allocation yet. Width 0 stands for that and shows the full labels until a real
  // width arrives.
  relayout(0);
  refreshControls();
  refreshPreview();
}

PrintPreviewPage::~PrintPreviewPage() = default;

std::size_t PrintPreviewPage::paperIndex() const {
  const std::vector<PrintPaper> choices = printPapers();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].format == paper_) return i;
  }
  // A format that is not in the list counts as the first paper.
  return 0;
}

bool PrintPreviewPage::original() const {
  return options_.printEdition.has_value() && usePrintEdition();
}

// True when the paper choice has no say in what is shown, in which case `refreshControls` hides
// it.
bool PrintPreviewPage::fixed() const {
  return options_.pdfOnly || original();
}

void PrintPreviewPage::choosePaper(std::size_t index) {
  const std::vector<PrintPaper> choices = printPapers();
  // A job under way keeps its paper, and choosing the current paper again does not reload the
  // preview.
  if (busy_ || index >= choices.size() || choices[index].format == paper_) return;
  paper_ = choices[index].format;
  refreshControls();
  refreshPreview();
}

void PrintPreviewPage::chooseOriginal(bool original) {
  if (busy_ || !options_.printEdition || original == this->original()) return;
  // Written to the shared choice, so the next preview that has a print edition opens with it too.
  usePrintEdition() = original;
  refreshControls();
  refreshPreview();
}

void PrintPreviewPage::refreshControls() {
  // Setting a button active emits its toggled signal. The flag keeps the handlers from taking that
  // for a choice by the user.
  syncing_ = true;
  if (!sources_.empty()) sources_[original() ? 0 : 1]->set_active(true);
  if (!papers_.empty()) papers_[paperIndex()]->set_active(true);
  syncing_ = false;
  paperBox_->set_visible(!fixed());
  // A narrow bar gives the free room to the paper choice.
  static_cast<Gtk::Box*>(spacer_->get_parent())->child_property_expand(*spacer_) =
      !narrow_ || fixed();
  for (Gtk::Widget* w :
       std::vector<Gtk::Widget*>{sourceBox_, paperBox_, saveButton_, printButton_}) {
    // The source box is null when there is no print edition.
    if (w) w->set_sensitive(!busy_);
  }
  printIcon_->set_visible_child(busy_ ? "busy" : "icon");
}

void PrintPreviewPage::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  // At most one layout is pending, however many allocations arrive before it runs.
  if (allocation.get_width() != laidOutWidth_ && !relayoutPending_) {
    // Changing what shows asks for a new layout: not from inside this one. The width is
    // read when the layout runs, so that the last allocation wins.
    relayoutPending_ = true;
    // If the page is destroyed first, `track_obj` drops the call. The priority puts it ahead of
    // GTK's own resizing and drawing, so the new arrangement is in place before the next frame.
    Glib::signal_idle().connect_once(sigc::track_obj(
                                         [this] {
                                           relayoutPending_ = false;
                                           relayout(get_allocated_width());
                                         },
                                         *this),
                                     Glib::PRIORITY_HIGH_IDLE);
  }
}

// Chooses the labels that fit the width. At text factor 1 the bar is narrow below 560 pixels and
// the print label goes below 360; at the largest factor, 1.3, the limits are 728 and 468.
// Recording the width keeps `on_size_allocate` from asking again for the same one.
void PrintPreviewPage::relayout(int width) {
  laidOutWidth_ = width;
  const double f = textFactor();
  narrow_ = width > 0 && width < 560 * f;
  const AppLocalizations& l10n = L10n::current();
  title_->set_text(narrow_ ? l10n.printPreviewTitle() : l10n.printPreviewTitleNamed(options_.name));
  saveLabel_->set_visible(!narrow_);
  const bool printText = width == 0 || width >= 360 * f;
  printLabel_->set_visible(printText);
  // With its label hidden the button shows only an icon, so the tooltip names it.
  printButton_->set_tooltip_text(printText ? "" : l10n.printPrint());
  if (printText) printButton_->set_has_tooltip(false);
  // When narrow, the paper choice takes the free width.
  auto* inner = static_cast<Gtk::Box*>(paperBox_->get_parent());
  inner->child_property_expand(*paperBox_) = narrow_;
  inner->child_property_fill(*paperBox_) = narrow_;
  refreshControls();
}

// Finds the entry for a format or starts making it. The entry is listed before the work begins, so
// a second request joins the first instead of rendering twice. A failed entry stays as well, and
// asking again gives the same error.
std::shared_ptr<PrintPreviewPage::Rendering> PrintPreviewPage::renderingFor(
    const PageFormat& format) {
  for (const auto& r : rendered_) {
    if (r->format == format) return r;
  }
  auto r = std::make_shared<Rendering>();
  r->format = format;
  rendered_.push_back(r);
  // The task holds its own share of the entry and can write its result there even after the page
  // is gone.
  fill(options_.document, r).detach();
  return r;
}

Task<std::vector<std::uint8_t>> PrintPreviewPage::pdf(PageFormat format) {
  // The print edition has its own size, so the requested format plays no part.
  if (original()) co_return *options_.printEdition;
  std::shared_ptr<Rendering> r = renderingFor(format);
  if (!r->done) {
    Later<bool> done;
    // The copy in the list and the local one stand for the same event: `fill` gives the value to
    // one and this call wakes on the other.
    r->waiters.push_back(done);
    co_await done;
  }
  if (r->error) std::rethrow_exception(r->error);
  // Returns a copy, since the entry keeps its bytes for the next preview, print or save.
  co_return r->bytes;
}

void PrintPreviewPage::refreshPreview() {
  preview_->showLoading();
  // Only the latest request shows.
  auto show = [](PrintPreviewPage* self, Lifetime::Token alive, PageFormat format,
                 bool original) -> Task<void> {
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string error;
    try {
      bytes = co_await self->pdf(format);
    } catch (const std::exception& e) {
      // In the glibmm that goes with gtkmm 3, Glib::Error does not derive from std::exception and
      // needs its own handler.
      error = e.what();
    } catch (const Glib::Error& e) {
      error = e.what();
    }
    // The token is tested first, because `self` may be gone. If the user went from Letter to A4
    // during the wait, the Letter result is dropped here and the A4 request fills the view.
    if (!alive || !(self->paper_ == format) || self->original() != original) co_return;
    if (bytes) {
      self->preview_->showPdf(std::move(*bytes));
    } else {
      self->preview_->showError(error);
    }
  };
  // Everything is passed as an argument because the coroutine keeps its arguments. Captures would
  // die with the lambda when this method returns, while the task may still be waiting.
  show(this, lifetime_.token(), paper_, original()).detach();
}

// Runs one job with the controls locked. An exception from the job ends here and becomes a message
// on the page, with `failure` putting the reason into a sentence for the user.
Task<void> PrintPreviewPage::run(std::function<Task<void>()> action,
                                 std::function<std::string(std::string)> failure) {
  // A second print or save during a job does nothing.
  if (busy_) co_return;
  auto alive = lifetime_.token();
  busy_ = true;
  refreshControls();
  std::optional<std::string> error;
  try {
    co_await action();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (const Glib::Error& e) {
    error = e.what();
  }
  // The page may have been closed during the job; then there are no controls to unlock and nowhere
  // to show a message.
  if (!alive) co_return;
  busy_ = false;
  refreshControls();
  if (error) showMessageBar(*this, failure(*error));
}

Task<void> PrintPreviewPage::print() {
  return run([this] { return printNow(); },
             [](std::string error) { return L10n::current().homePrintFailed(error); });
}

Task<void> PrintPreviewPage::save() {
  return run([this] { return saveNow(); },
             [](std::string error) { return L10n::current().printCouldNotSave(error); });
}

namespace {

// What one print job has been given to print.
struct PrintJob {
  // Stays false until the fetch has ended, well or badly; pagination waits for it.
  bool ready = false;
  std::vector<std::uint8_t> bytes;
  std::exception_ptr error;
  PopplerDocument* document = nullptr;
  // The document reads from `bytes`, and members are destroyed only after this body has run, so
  // the document goes first.
  ~PrintJob() {
    if (document) g_object_unref(document);
  }
};

// Gets the bytes and opens them for the print handlers. It runs detached, so failures are stored
// in the job, and `ready` is set on both paths because pagination would otherwise wait forever.
Task<void> fetchForPrint(std::shared_ptr<PrintJob> job, Task<std::vector<std::uint8_t>> pending) {
  try {
    job->bytes = co_await pending;
    std::string failure;
    job->document = openPdf(job->bytes, &failure);
    // Thrown inside the block so that bytes that are no PDF take the same path as a failed
    // rendering.
    if (!job->document) throw std::runtime_error(failure);
  } catch (...) {
    job->error = std::current_exception();
  }
  job->ready = true;
}

}  // namespace

// Drives GTK's print operation through its signals: begin-print starts the fetch, paginate is
// repeated until the job is ready, draw-page paints a page, and done wakes this coroutine. The
// handlers share the job through a shared pointer.
Task<void> PrintPreviewPage::printNow() {
  auto alive = lifetime_.token();
  auto op = Gtk::PrintOperation::create();
  op->set_job_name(options_.name);
  op->set_unit(Gtk::UNIT_POINTS);
  // Puts the origin at the corner of the sheet instead of inside the margins, since the PDF page
  // is drawn over the whole sheet.
  op->set_use_full_page(true);
  op->set_default_page_setup(pageSetupOf(paper_, paperIndex() == 0 ? "na_letter" : "iso_a4"));
  auto job = std::make_shared<PrintJob>();
  // The choices are copied now, so that the handlers print what was selected when the job began.
  const bool original = this->original();
  const bool pdfOnly = options_.pdfOnly;
  const PageFormat paper = paper_;
  const Document document = options_.document;
  const std::optional<std::vector<std::uint8_t>> edition =
      original ? options_.printEdition : std::nullopt;

  op->signal_begin_print().connect([=, this](const Glib::RefPtr<Gtk::PrintContext>& context) {
    // The paper may have changed in the print dialog: a document for that format.
    if (edition) {
      // Wraps the ready bytes in a task so that they take the same route as the other two sources.
      // They are passed as an argument, which the coroutine keeps.
      fetchForPrint(job,
                    [](std::vector<std::uint8_t> b) -> Task<std::vector<std::uint8_t>> {
                      co_return b;
                    }(*edition))
          .detach();
    } else if (pdfOnly) {
      // Uses the rendering kept for the preview's paper; the paper picked in the dialog is not
      // passed on.
      fetchForPrint(job, pdf(paper)).detach();
    } else {
      fetchForPrint(job, document(formatOf(context->get_page_setup()))).detach();
    }
  });
  op->signal_paginate().connect(
      [job, raw = op.operator->()](const Glib::RefPtr<Gtk::PrintContext>&) {
        // Returning false makes GTK call again later, so the main loop keeps running while the
        // document is made.
        if (!job->ready) return false;
        if (job->error) {
          // Cancelling ends the operation without a page. The reason stays in the job and is
          // rethrown after the wait below. `raw` is a plain pointer because a counted one held by
          // the operation's own handler would keep it alive forever.
          raw->cancel();
          return true;
        }
        // GTK requires at least one page.
        raw->set_n_pages(std::max(1, poppler_document_get_n_pages(job->document)));
        return true;
      },
      false);
  op->signal_draw_page().connect(
      [job](const Glib::RefPtr<Gtk::PrintContext>& context, int number) {
        if (!job->document) return;
        PopplerPage* page = poppler_document_get_page(job->document, number);
        if (!page) return;
        double w = 0, h = 0;
        poppler_page_get_size(page, &w, &h);
        auto cr = context->get_cairo_context();
        cr->save();
        if (w > 0 && h > 0) {
          // The smaller ratio fits the whole page: 600 by 800 on a sheet of 600 by 1000 gives
          // min(1, 1.25) = 1.
          const double scale = std::min(context->get_width() / w, context->get_height() / h);
          cr->scale(scale, scale);
        }
        poppler_page_render_for_printing(page, cr->cobj());
        cr->restore();
        g_object_unref(page);
      },
      false);
  Later<Gtk::PrintOperationResult> finished;
  op->signal_done().connect(
      [finished](Gtk::PrintOperationResult result) mutable { finished.give(result); });

  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // With this, `run` may return while the job is still going, so the outcome is taken from the
  // done signal and not from its return value.
  op->set_allow_async(true);
  if (const auto& file = printToFile()) {
    op->set_export_filename(*file);
    op->run(Gtk::PRINT_OPERATION_ACTION_EXPORT, *window);
  } else {
    op->run(Gtk::PRINT_OPERATION_ACTION_PRINT_DIALOG, *window);
  }
  const Gtk::PrintOperationResult result = co_await finished;
  // Checked before the result, because a failed fetch cancels the operation and would otherwise
  // look like a cancel by the user.
  if (job->error) std::rethrow_exception(job->error);
  // A cancelled dialog is no error, and the method then ends without a message.
  if (result == Gtk::PRINT_OPERATION_RESULT_ERROR)
    throw std::runtime_error(op->get_status_string());
  (void)alive;
}

Task<void> PrintPreviewPage::saveNow() {
  auto alive = lifetime_.token();
  std::vector<std::uint8_t> bytes = co_await pdf(paper_);
  // Without the page there is no window to open the save dialog on.
  if (!alive) co_return;
  Watched<Gtk::Window> window = dynamic_cast<Gtk::Window*>(get_toplevel());
  const bool saved = co_await saveBytesFile(fileName(options_.name), std::move(bytes), window,
                                            L10n::current().printSaveAsPdf());
  // Checked again because the page can close while the dialog is open. When nothing was saved, no
  // message shows.
  if (saved && alive) showMessageBar(*this, L10n::current().printSavedAsPdf());
}

// Uses the navigator around `from`, or else the app's own; with neither, nothing opens.
void openPrintPreview(Gtk::Widget& from, const PuzFile& puz, std::optional<std::string> header) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) navigator = appNavigator();
  if (!navigator) return;
  // Called once for the first page and also handed to the navigator. It captures copies, so it can
  // run after this function has returned.
  auto build = [puz, header] {
    PrintPreviewPage::Options options;
    options.name = puz.title().empty() ? L10n::current().solverUntitled() : puz.title();
    options.document = [puz, header](PageFormat format) {
      // The word-break setting is read at each rendering, not when the preview opens.
      return PuzRenderer::render(puz, header, format, Settings::live()->wordBreaks);
    };
    auto* page = Gtk::make_managed<PrintPreviewPage>(std::move(options));
    return static_cast<Gtk::Widget*>(Gtk::make_managed<BackKeys>(*page));
  };
  navigator->push(*build(), {}, build);
}

Task<void> pickAndPrint(Watched<Gtk::Widget> from) {
  const AppLocalizations& l10n = L10n::current();
  Gtk::Widget* widget = from.get();
  auto* window = widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
  if (!window) co_return;
  auto dialog = std::make_unique<Gtk::FileChooserDialog>(*window, l10n.printPreviewTitle(),
                                                         Gtk::FILE_CHOOSER_ACTION_OPEN);
  dialog->set_modal(true);
  dialog->add_button(l10n.commonCancel(), Gtk::RESPONSE_CANCEL);
  dialog->add_button(l10n.printPrint(), Gtk::RESPONSE_ACCEPT);
  dialog->set_default_response(Gtk::RESPONSE_ACCEPT);
  auto filter = Gtk::FileFilter::create();
  filter->set_name(l10n.addPuzzlesPickerFiles());
  for (const std::string& pattern : format_registry::chooserPatterns()) {
    filter->add_pattern(pattern);
  }
  dialog->add_filter(filter);
  if (const auto& library = Settings::live()->libraryPath) dialog->set_current_folder(*library);
  auto read = [](Gtk::FileChooserDialog& d, int id) -> std::optional<std::string> {
    // Cancelling or closing the dialog gives no path, and the function then ends quietly.
    if (id != Gtk::RESPONSE_ACCEPT) return std::nullopt;
    return d.get_filename();
  };
  Task<std::optional<std::string>> picked = runDialog(std::move(dialog), read);
  const std::optional<std::string> chosen = co_await picked;
  // The widget may have gone while the dialog was open, so the earlier pointer is replaced before
  // use.
  widget = from.get();
  if (!chosen || !widget) co_return;
  const std::string& path = *chosen;
  try {
    // A file that cannot be read or parsed throws, and the handler below shows the problem on the
    // widget.
    const PuzFile puz = PuzFile::parse(readCrosswordFile(path));
    const Entry entry = entryForFile(path, puz);
    std::optional<std::string> header;
    if (entry.date) {
      const std::time_t t = std::chrono::system_clock::to_time_t(*entry.date);
      std::tm local{};
      // Gives the day in the user's time zone. `tm` counts years from 1900 and months from 0, so
      // 124 and 2 stand for March 2024.
      localtime_r(&t, &local);
      header = main::longDate(
          std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                      std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                      std::chrono::day{static_cast<unsigned>(local.tm_mday)}});
    }
    openPrintPreview(*widget, puz, header);
  } catch (const std::exception& e) {
    showMessageBar(*widget, problemText(l10n, e));
  }
}

}  // namespace quillet
