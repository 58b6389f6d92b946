/*
 * Builds the dialogs and rows through which a user brings in their own puzzles, and the coroutines
 * that show them. Each coroutine first resolves its watched widget to a window and finishes
 * without a result when there is none; otherwise it runs a dialog and awaits the response. The two
 * rows end the add-your-own dialog with the chosen value as the response code, which is then read
 * back into the enum. Picked paths become import sources and go on to the shared import step.
 */
#include "sources/add/add_own.hpp"

#include <glibmm/markup.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/filefilter.h>

#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// Gives null both when the watched widget is gone and when its topmost ancestor is not a window.
// The cast is needed because GTK returns the topmost widget, possibly the widget itself, for one
// that is not placed in a window.
Gtk::Window* windowOf(const Watched<Gtk::Widget>& context) {
  Gtk::Widget* widget = context.get();
  return widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
}

// The extensions the picker offers, in this order.
constexpr const char* pickedExtensions[] = {"puz",  "ipuz", "jpz", "xd",  "exolve", "json",
                                            "html", "htm",  "txt", "pdf", "zip"};

// One group of the which-files dialog: a glyph beside a title and its lines.
Gtk::Widget* helpGroup(std::string_view icon, const std::string& title,
                       const std::vector<std::string>& lines) {
  // Managed widgets belong to the container they are packed into, so the returned box has no owner
  // until the caller packs it.
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* mark = glyph(icon, 22, themeColors().primary);
  mark->set_valign(Gtk::ALIGN_START);
  box->pack_start(*mark, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* heading = Gtk::make_managed<Gtk::Label>();
  // The title is parsed as markup here, so a character such as & must be escaped first. The lines
  // below are plain label text and need no escaping.
  heading->set_markup("<b>" + Glib::Markup::escape_text(title) + "</b>");
  heading->set_xalign(0);
  heading->set_line_wrap(true);
  column->pack_start(*heading, false, false);
  for (const std::string& line : lines) {
    auto* text = Gtk::make_managed<Gtk::Label>(line);
    text->set_xalign(0);
    text->set_line_wrap(true);
    // Caps the natural width, so a long line wraps instead of widening the dialog.
    text->set_max_width_chars(40);
    column->pack_start(*text, false, false);
  }
  box->pack_start(*column, true, true);
  return box;
}

}  // namespace

AddOwnDialog::AddOwnDialog(Gtk::Window& parent)
    : KitDialog(parent, {"add", L10n::current().addPuzzlesAddYourOwn(), 480, nullptr}) {
  set_name("add-own-dialog");
  const AppLocalizations& l10n = L10n::current();
  // Makes a tap handler that ends the dialog with the choice as its response code. The enum values
  // are 0 and 1 while GTK's predefined responses are negative, so a choice can't be mistaken for
  // Cancel or for closing the window.
  const auto chosen = [this](AddOwn choice) {
    return [this, choice] { response(static_cast<int>(choice)); };
  };
  auto* rows = Gtk::make_managed<RowsCard>(
      add_puzzles::ownRows(chosen(AddOwn::files), chosen(AddOwn::link), "add-own"), 72);
  content().pack_start(*Gtk::make_managed<OutlinedCard>(*rows), false, false);
  addAction(l10n.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  // GTK 3 widgets start hidden, so the content has to be shown after it is packed.
  content().show_all();
}

// Any response other than the two choices, such as Cancel or a closed window, reads as no choice.
std::optional<AddOwn> AddOwnDialog::choiceOf(int response) {
  if (response == static_cast<int>(AddOwn::files)) return AddOwn::files;
  if (response == static_cast<int>(AddOwn::link)) return AddOwn::link;
  return std::nullopt;
}

SupportedFilesHelp::SupportedFilesHelp() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  set_name("supported-files-help");
  help_ = Gtk::make_managed<Gtk::Button>();
  help_->set_name("which-files-button");
  help_->set_relief(Gtk::RELIEF_NONE);
  help_->set_image(*glyph("help", 22, themeColors().onSurfaceVariant));
  help_->set_tooltip_text(L10n::current().addPuzzlesWhichFiles());
  help_->set_valign(Gtk::ALIGN_CENTER);
  // A click handler can't await, so the task is detached. It gets a watched reference because it
  // outlasts the handler, and the window is looked up from this box only at the click, when the
  // box has been placed in one.
  help_->signal_clicked().connect(
      [this] { add_puzzles::showWhichFiles(Watched<Gtk::Widget>(*this)).detach(); });
  pack_start(*help_, false, false);
  auto* chevron = Gtk::make_managed<RowChevron>();
  chevron->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*chevron, false, false);
}

WhichFilesDialog::WhichFilesDialog(Gtk::Window& parent)
    : KitDialog(parent, {"upload_file", L10n::current().addPuzzlesWhichFiles(), 460, nullptr}) {
  set_name("which-files");
  const AppLocalizations& l10n = L10n::current();
  auto* groups = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  groups->pack_start(
      *helpGroup("grid_on", l10n.whichFilesPuzzles(), {l10n.whichFilesPuzzlesLine()}), false,
      false);
  groups->pack_start(*helpGroup("picture_as_pdf", l10n.whichFilesPdfs(),
                                {l10n.whichFilesPdfsLine(), l10n.whichFilesPdfsHow()}),
                     false, false);
  groups->pack_start(*helpGroup("link", l10n.whichFilesLinks(), {l10n.whichFilesLinksLine()}),
                     false, false);
  content().pack_start(*groups, false, false);
  addAction(l10n.commonClose(), Gtk::RESPONSE_CLOSE, true);
  content().show_all();
}

namespace add_puzzles {

std::vector<Gtk::Widget*> ownRows(std::function<void()> onFiles, std::function<void()> onLink,
                                  const std::string& keyPrefix) {
  const AppLocalizations& l10n = L10n::current();
  // Must be read before onLink is moved into the row's options, since a moved-from function no
  // longer tells whether it was set. The tile tone, the enabled flag and the sensitivity all
  // depend on it.
  const bool linkable = static_cast<bool>(onLink);
  ListRow::Options files;
  files.leading = Gtk::make_managed<IconTile>("upload_file", TileTone::normal);
  files.title = l10n.addPuzzlesFromFiles();
  files.subtitle = fromFilesLine(l10n);
  files.trailing = Gtk::make_managed<SupportedFilesHelp>();
  files.onTap = std::move(onFiles);
  auto* filesRow = Gtk::make_managed<ListRow>(std::move(files));
  filesRow->set_name(keyPrefix + "-files");
  ListRow::Options link;
  link.leading = Gtk::make_managed<IconTile>("link", linkable ? TileTone::normal : TileTone::muted);
  link.title = l10n.addPuzzlesFromLink();
  link.subtitle = l10n.addPuzzlesFromLinkLine();
  link.trailing = Gtk::make_managed<RowChevron>();
  link.onTap = std::move(onLink);
  link.enabled = linkable;
  auto* linkRow = Gtk::make_managed<ListRow>(std::move(link));
  linkRow->set_name(keyPrefix + "-link");
  linkRow->set_sensitive(linkable);
  // The files row comes first. Both rows are managed and still unparented, so the caller has to
  // place them in a container.
  return {filesRow, linkRow};
}

Task<std::optional<AddOwn>> askAddOwn(Watched<Gtk::Widget> context) {
  Gtk::Window* window = windowOf(context);
  // Without a window to sit over, the question counts as cancelled.
  if (!window) co_return std::nullopt;
  // Translates the response code into the result of the task, so the caller never sees raw codes.
  auto read = [](AddOwnDialog&, int response) { return AddOwnDialog::choiceOf(response); };
  Task<std::optional<AddOwn>> asked = runDialog(std::make_unique<AddOwnDialog>(*window), read);
  std::optional<AddOwn> choice = co_await asked;
  co_return choice;
}

Task<void> showWhichFiles(Watched<Gtk::Widget> context) {
  Gtk::Window* window = windowOf(context);
  if (!window) co_return;
  Task<int> closed = runDialog(std::make_unique<WhichFilesDialog>(*window));
  // Any way of closing will do: the response is awaited but not used.
  co_await closed;
}

Task<void> pickPuzzleFiles(Watched<Gtk::Widget> context, RunImport runImport,
                           ImportPdfs importPdfs) {
  Gtk::Window* window = windowOf(context);
  if (!window) co_return;
  const AppLocalizations& l10n = L10n::current();
  auto dialog = std::make_unique<Gtk::FileChooserDialog>(*window, l10n.addPuzzlesFromFiles(),
                                                         Gtk::FILE_CHOOSER_ACTION_OPEN);
  dialog->set_modal(true);
  dialog->set_select_multiple(true);
  dialog->add_button(l10n.commonCancel(), Gtk::RESPONSE_CANCEL);
  dialog->add_button(l10n.homeAddPuzzles(), Gtk::RESPONSE_ACCEPT);
  // Makes Enter accept the selection.
  dialog->set_default_response(Gtk::RESPONSE_ACCEPT);
  auto filter = Gtk::FileFilter::create();
  filter->set_name(l10n.addPuzzlesPickerFiles());
  for (const char* extension : pickedExtensions) {
    // Both cases: GTK's patterns are case-sensitive.
    const std::string lower = extension;
    std::string upper;
    // The cast matters because passing a negative char to toupper is undefined. For "puz" the
    // filter gets *.puz and *.PUZ.
    for (char c : lower) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    filter->add_pattern("*." + lower);
    filter->add_pattern("*." + upper);
  }
  dialog->add_filter(filter);
  // Ownership of the dialog moves into runDialog, so the paths are taken through the reference
  // passed in here. Any response but accept leaves the list empty.
  auto read = [](Gtk::FileChooserDialog& d, int response) {
    std::vector<std::string> paths;
    if (response == Gtk::RESPONSE_ACCEPT) paths = d.get_filenames();
    return paths;
  };
  Task<std::vector<std::string>> chosen = runDialog(std::move(dialog), read);
  const std::vector<std::string> paths = co_await chosen;
  // Cancelling and accepting with nothing selected end the same way, before any import starts.
  if (paths.empty()) co_return;
  std::vector<ImportSource> sources;
  // Keeps the picking order, which the split into PDFs and other files relies on.
  for (const std::string& path : paths) sources.push_back(fileSource(path));
  co_await importPicked(std::move(sources), std::move(runImport), std::move(importPdfs));
}

}  // namespace add_puzzles
}  // namespace quillet
