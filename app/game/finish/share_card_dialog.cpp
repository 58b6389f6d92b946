/*
 * Shows a rendered card in a dialog and writes its PNG bytes where the user says. showShareCard
 * renders the bytes and hands the dialog to runDialog; the constructor decodes them for the
 * preview, and the same bytes, not the preview, go into the file. Saving runs through callbacks:
 * save opens the chooser, its answer goes to chosen, and chosen gives up, writes, or opens the
 * chooser again under the corrected name. An answer can come after the dialog is gone, so those
 * callbacks test a lifetime token before they touch it.
 */
#include "game/finish/share_card_dialog.hpp"

#include <glibmm/main.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

#include "about/shell_pages.hpp"
#include "game/grid/paint_shapes.hpp"
#include "kit/run_dialog.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/files.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// A positive number, as GTK's own response ids are negative: it cannot be mistaken for
// RESPONSE_CLOSE.
constexpr int kSaveResponse = 1;
constexpr std::string_view kShareIcon = "share";

Cairo::RefPtr<Cairo::ImageSurface> decodeCard(const std::vector<std::uint8_t>& png) {
  // `true` makes the wrapper take over the reference that comes with the decoded surface; with
  // false it would add one of its own and the surface would never be freed. The status is not
  // looked at here but in CardPicture::on_draw.
  return Cairo::RefPtr<Cairo::ImageSurface>(new Cairo::ImageSurface(decodePng(png), true));
}

// The card scaled to fit, with rounded corners.
class CardPicture : public Gtk::DrawingArea {
 public:
  CardPicture(Cairo::RefPtr<Cairo::ImageSurface> image, int width, int maxHeight)
      : image_(std::move(image)) {
    const double aspect = static_cast<double>(share_card::kHeight) / share_card::kWidth;
    // The height is settled first and the width derived from it, so a limited height keeps the
    // card's proportions. With an aspect of 1.25, a width of 400 and a maxHeight of 300, h is
    // min(500, 300) = 300 and w is 240.
    int h = std::min(static_cast<int>(width * aspect), std::max(1, maxHeight));
    int w = static_cast<int>(h / aspect);
    set_size_request(w, h);
    set_halign(Gtk::ALIGN_CENTER);
    get_accessible()->set_role(Atk::ROLE_IMAGE);
  }

  // Takes `pixels` off the picture's height, down to a least size.
  void shrinkBy(int pixels) {
    const double aspect = static_cast<double>(share_card::kHeight) / share_card::kWidth;
    int w = 0, h = 0;
    get_size_request(w, h);
    // The floor is 160, or the present height when that is already less, so the picture never
    // grows here. Taking off 50 turns 300 into 250 and 180 into 160, and leaves 120 at 120.
    const int shorter = std::max(std::min(h, 160), h - pixels);
    // At the floor no size is requested, so the picture sets off no further layout and the
    // shrinking comes to an end.
    if (shorter == h) return;
    set_size_request(static_cast<int>(shorter / aspect), shorter);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // An image that could not be decoded leaves the area empty; the width test also keeps the
    // scale below from dividing by zero.
    if (image_->get_status() != CAIRO_STATUS_SUCCESS || image_->get_width() <= 0) return true;
    const double w = get_allocated_width();
    const double h = get_allocated_height();
    // The corners are clipped before the scaling, so their radius stays 12 in the widget's own
    // units whatever the size of the image.
    roundedRectPath(cr->cobj(), 0, 0, w, h, 12);
    cr->clip();
    cr->scale(w / image_->get_width(), h / image_->get_height());
    cr->set_source(image_, 0, 0);
    // The filter belongs to the source pattern, which set_source has just made, so it has to be
    // set after that call and before paint.
    cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
    cr->paint();
    return true;
  }

 private:
  Cairo::RefPtr<Cairo::ImageSurface> image_;
};

}  // namespace

void choosePngPath(Gtk::Window& parent, const std::string& name,
                   const std::optional<std::filesystem::path>& folder,
                   std::function<void(std::optional<std::filesystem::path>)> done) {
  const AppLocalizations& t = L10n::current();
  auto chooser = std::make_unique<Gtk::FileChooserDialog>(parent, t.commonSave(),
                                                          Gtk::FILE_CHOOSER_ACTION_SAVE);
  chooser->set_name("share-save-chooser");
  chooser->add_button(t.commonCancel(), Gtk::RESPONSE_CANCEL);
  chooser->add_button(t.commonSave(), Gtk::RESPONSE_ACCEPT);
  chooser->set_default_response(Gtk::RESPONSE_ACCEPT);
  auto filter = Gtk::FileFilter::create();
  filter->set_name(t.sharePngLabel());
  filter->add_pattern("*.png");
  filter->add_pattern("*.PNG");
  filter->add_mime_type("image/png");
  chooser->add_filter(filter);
  // GTK asks about the name exactly as it was entered. A name that gets its extension afterwards
  // is not covered by this, which is why chosen looks at the target again.
  chooser->set_do_overwrite_confirmation(true);
  if (folder) chooser->set_current_folder(folder->string());
  chooser->set_current_name(name);
  auto read = [](Gtk::FileChooserDialog& d, int response) {
    std::optional<std::filesystem::path> path;
    if (response == Gtk::RESPONSE_ACCEPT) {
      const std::string file = d.get_filename();
      // An accepted place without a local file name is treated like a cancelled chooser.
      if (!file.empty()) path = std::filesystem::path(file);
    }
    return path;
  };
  detach(runDialog(std::move(chooser), read), std::move(done));
}

ShareCardDialog::ShareCardDialog(Gtk::Window& parent, std::vector<std::uint8_t> png,
                                 std::string fileName, SaveChooser chooser)
    : KitDialog(parent, {std::string(kShareIcon), L10n::current().shareDialogTitle(), 460}),
      png_(std::move(png)),
      fileName_(std::move(fileName)),
      chooser_(std::move(chooser)) {
  const AppLocalizations& t = L10n::current();
  set_name("share-card-dialog");
  // Decodes the member, since the parameter `png` was already moved from in the initialiser list.
  // Half the parent's height is the most the picture starts with.
  auto* picture = Gtk::make_managed<CardPicture>(decodeCard(png_), contentWidth(),
                                                 parent.get_allocated_height() / 2);
  picture->set_name("share-card-picture");
  picture->get_accessible()->set_name(t.shareDialogTitle());
  content().pack_start(*picture, false, false);

  auto* note = Gtk::make_managed<Gtk::Label>(t.shareDialogNote());
  note->get_style_context()->add_class("quillet-secondary");
  // The absolute size is counted in Pango units, 1024 to the pixel: an unscaled 14 becomes 14336.
  Pango::AttrList attributes;
  // At the text scale of the rest of the program.
  auto size = Pango::Attribute::create_attr_size_absolute(
      static_cast<int>(std::lround(TextScaling::app(platformTextScale(), 14) * PANGO_SCALE)));
  attributes.insert(size);
  note->set_attributes(attributes);
  // Wrapped to the width the dialog gives it, which a narrow window makes less than the
  // dialog's usual width: lines broken for more room would be cut at the side.
  note->set_line_wrap(true);
  note->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // Keeps the label from asking for the width of its whole text; hexpand then gives it the room
  // there is.
  note->set_max_width_chars(1);
  note->set_hexpand(true);
  note->set_justify(Gtk::JUSTIFY_CENTER);
  note->set_margin_top(16);
  content().pack_start(*note, false, false);
  content().show_all();
  // With less room than the card and its note need (a small window, large text), the card
  // gets smaller rather than the note being scrolled half out of sight.
  Gtk::Widget* view = content().get_parent();
  // A scrolled window puts a viewport round a child that cannot scroll itself, hence the parent's
  // parent. When the content sits in something else, the cast gives null and the picture keeps its
  // first size.
  if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(view ? view->get_parent() : nullptr)) {
    // Not a reference of its own: the adjustment's signal keeps this.
    Gtk::Adjustment* adjustment = scroller->get_vadjustment().get();
    // Shared, because the signal handler and the idle callback hold their own copies of the
    // pointer and must see the same flag.
    auto pending = std::make_shared<bool>(false);
    // Rounded up so that part of a pixel still counts: an upper of 620.5 with a page of 600 gives
    // 21.
    auto overflow = [adjustment] {
      return static_cast<int>(std::ceil(adjustment->get_upper() - adjustment->get_page_size()));
    };
    adjustment->signal_changed().connect(sigc::track_obj(
        [picture, pending, overflow, this] {
          // One layout can change the adjustment several times. Without the flag, several
          // callbacks would be queued for the same overflow.
          if (*pending || overflow() <= 0) return;
          // Once the dialog's layout is done, by what is over then.
          *pending = true;
          // The flag is cleared before the picture shrinks, so that the change this causes can
          // queue another round if something is still over. Tracking the dialog drops the callback
          // when the dialog goes, as `picture` would dangle.
          Glib::signal_idle().connect_once(sigc::track_obj(
              [picture, pending, overflow] {
                *pending = false;
                if (const int over = overflow(); over > 0) picture->shrinkBy(over);
              },
              *this));
        },
        *this));
  }

  close_ = &addAction(t.commonClose(), Gtk::RESPONSE_CLOSE, false);
  save_ = &addAction(t.commonSave(), kSaveResponse, true);
  signal_response().connect([this](int response) {
    if (response == kSaveResponse) save();
  });
}

// When the dialog is destroyed before the chooser answers, nothing is written and `saved` is not
// called.
void ShareCardDialog::save(std::function<void(std::optional<std::filesystem::path>)> saved) {
  chooser_(*this, fileName_, std::nullopt,
           [this, alive = lifetime_.token(),
            saved = std::move(saved)](std::optional<std::filesystem::path> path) {
             if (!alive) return;
             chosen(std::move(path), saved);
           });
}

void ShareCardDialog::chosen(std::optional<std::filesystem::path> path,
                             std::function<void(std::optional<std::filesystem::path>)> saved) {
  // Holding `saved` by reference is enough, as `tell` is not used beyond this call; the second
  // chooser's callback below takes a copy.
  auto tell = [&saved](std::optional<std::filesystem::path> where) {
    if (saved) saved(std::move(where));
  };
  if (!path) return tell(std::nullopt);
  const std::filesystem::path target = share_card::pngPath(*path);
  std::error_code error;
  // If "card" becomes "card.png" and that file exists, the chooser opens again in the same folder
  // proposing "card.png". Once that name is confirmed, target and path are equal, this branch is
  // skipped and the file is written.
  if (target != *path && std::filesystem::exists(target, error)) {
    // The chooser confirmed another name than the one written: it asks again, now about
    // the file that would be replaced.
    chooser_(*this, target.filename().string(), target.parent_path(),
             [this, alive = lifetime_.token(), saved](std::optional<std::filesystem::path> again) {
               if (!alive) return;
               chosen(std::move(again), saved);
             });
    return;
  }
  try {
    files::writeAtomic(target, std::span<const std::uint8_t>(png_));
  } catch (const std::exception&) {
    return tell(std::nullopt);
  }
  // A dialog hidden by now gets no message, but `saved` is still told the path.
  if (get_visible()) showMessageBar(*this, L10n::current().shareSaved());
  tell(target);
}

ShareCardDialog* showShareCard(Gtk::Widget& asker, const ShareCardData& data,
                               std::function<void()> done) {
  const AppLocalizations& t = L10n::current();
  // Rendered before the asker is looked at, so a failure is thrown even when no dialog would have
  // been shown.
  std::vector<std::uint8_t> png = renderShareCard(data, t);
  auto* parent = dynamic_cast<Gtk::Window*>(asker.get_toplevel());
  // `done` runs on this path too, before the function returns, so callers can count on it whenever
  // rendering succeeded.
  if (!asker.get_mapped() || !parent) {
    if (done) done();
    return nullptr;
  }
  auto dialog =
      std::make_unique<ShareCardDialog>(*parent, std::move(png), shareCardFileName(data.title, t));
  // Taken before the dialog is moved into runDialog, which leaves `dialog` empty.
  ShareCardDialog* shown = dialog.get();
  // Save is the dialog's own business: it stays open.
  auto accept = [](int response) { return response != kSaveResponse; };
  detach(runDialog(std::move(dialog), accept), [done = std::move(done)](int) {
    if (done) done();
  });
  return shown;
}

}  // namespace quillet
