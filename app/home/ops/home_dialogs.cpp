/*
 * Supplies the dialogs, messages and preview that HomePageState reaches through its hooks.
 * pageHooks() ties the callbacks that need the page to a watched reference, and the window is
 * looked up when a callback runs, so a page that has gone gives a refusal or no answer. The
 * library folder form yields a folder only through accept(), which stores the choice before it
 * sends acceptedResponse; the reader passed to runDialog() then fetches it. On the first run the
 * form also disables the content of the window under it, and gives it back when hidden or
 * destroyed.
 */
#include "home/ops/home_dialogs.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/filechooserdialog.h>

#include <filesystem>
#include <system_error>

#include "about/quillet_logo.hpp"
#include "about/shell_pages.hpp"
#include "import/add_dialog_views.hpp"
#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "pdf_import/screens/pdf_confirm_page.hpp"
#include "pdf_import/screens/pdf_flow_screens.hpp"
#include "print/print_preview.hpp"
#include "shell/back_nav.hpp"
#include "sources/views/withdrawn_notice.hpp"
#include "stats/rate_dialog.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {
// Field and button side by side from this content width on.
constexpr int sideBySideFrom = 400;
}  // namespace

// Without a picker of the caller's own, Browse uses chooseFolder(). firstRun changes the title,
// leaves out Cancel and calls holdParent().
LibraryFolderDialog::LibraryFolderDialog(Gtk::Window& parent, const std::string& initialPath,
                                         bool firstRun, Picker picker)
    : KitDialog(parent, {"",
                         firstRun ? L10n::current().libraryFolderWelcomeTitle()
                                  : L10n::current().libraryFolderTitle(),
                         672, Gtk::make_managed<QuilletLogo>(52)}),
      picker_(picker ? std::move(picker) : Picker(&LibraryFolderDialog::chooseFolder)),
      firstRun_(firstRun) {
  const AppLocalizations& l10n = L10n::current();
  set_name("library-folder-dialog");
  // Labels wrap within the content's width and never widen the dialog.
  auto wrapped = [this](Gtk::Label& label) {
    label.set_line_wrap(true);
    label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label.set_xalign(0);
    // The width request sets where lines break; the limit of one character keeps a long text from
    // asking for more than that.
    label.set_size_request(contentWidth(), -1);
    label.set_max_width_chars(1);
  };
  auto* body = Gtk::make_managed<Gtk::Label>(l10n.libraryFolderBody());
  wrapped(*body);
  body->get_style_context()->add_class("quillet-dialog-body");
  content().pack_start(*body, false, false);

  // A content width of 400 puts the button beside the field, 399 puts it below.
  const bool side = contentWidth() >= sideBySideFrom;
  auto* row = Gtk::make_managed<Gtk::Box>(
      side ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL, 8);
  row->set_margin_top(16);
  field_ = Gtk::make_managed<Gtk::Entry>();
  field_->set_name("library-folder-field");
  field_->set_text(initialPath);
  field_->set_icon_from_pixbuf(glyphPixbuf("folder", 20, themeColors().onSurfaceVariant),
                               Gtk::ENTRY_ICON_PRIMARY);
  field_->set_hexpand(true);
  // A long path scrolls inside the field instead of widening the dialog.
  field_->set_width_chars(1);
  // Enter in the field takes the same path as the filled button, which askLibraryFolder() connects
  // to accept().
  field_->signal_activate().connect([this] { accept(); });
  row->pack_start(*field_, true, true);
  browse_ = Gtk::make_managed<Gtk::Button>(l10n.libraryFolderBrowse());
  browse_->set_name("library-folder-browse");
  browse_->get_style_context()->add_class("quillet-text-button");
  // The click handler cannot wait for the picker, so the task is detached and runs on by itself.
  browse_->signal_clicked().connect([this] { browse().detach(); });
  row->pack_start(*browse_, false, false);
  content().pack_start(*row, false, false);

  error_ = Gtk::make_managed<Gtk::Label>();
  error_->set_name("library-folder-error");
  wrapped(*error_);
  TextStyles::error(*error_);
  // Keeps show_all_children() below from revealing the empty label; accept() shows it when a
  // folder is refused.
  error_->set_no_show_all(true);
  content().pack_start(*error_, false, false);

  if (!firstRun) {
    cancel_ = &addAction(l10n.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  } else {
    holdParent(parent);
  }
  // The filled button does not end the dialog by itself: accept() does, with a folder.
  use_ = &addAction(l10n.libraryFolderUse(), Gtk::RESPONSE_APPLY, true);
  show_all_children();
  field_->grab_focus();
}

void LibraryFolderDialog::holdParent(Gtk::Window& parent) {
  // The welcome form stays until a folder is given: Escape does nothing.
  g_signal_connect(gobj(), "close", G_CALLBACK(+[](GtkDialog* dialog, gpointer) {
                     g_signal_stop_emission_by_name(dialog, "close");
                   }),
                   nullptr);
  // Closing the form, or the window under it, closes that window, and with it the program:
  // there is nothing to do without a folder.
  Watched<Gtk::Window> window(parent);
  signal_delete_event().connect(
      [window](GdkEventAny*) {
        // Only the window is asked to close here; its own delete event then reaches the handler
        // below, which answers the form. Returning true stops GTK from handling the form's close
        // itself.
        if (Gtk::Window* shown = window.get()) shown->close();
        return true;
      },
      false);
  // The handler sits on the parent but uses this dialog, so the connection is kept for the
  // destructor to cut.
  parentClosed_ = parent.signal_delete_event().connect(
      [this](GdkEventAny*) {
        if (get_visible()) response(Gtk::RESPONSE_NONE);
        // False lets the window's own close go on after the form has been answered.
        return false;
      },
      false);
  // GTK's modal grab would swallow the window's close; the window takes no input while
  // the form is up instead.
  signal_show().connect(
      [this, window] {
        gtk_grab_remove(GTK_WIDGET(gobj()));
        if (Gtk::Window* shown = window.get(); shown && shown->get_child()) {
          // The very widget that was disabled is remembered, so that hiding enables the same one
          // even if the window has been given other content since.
          heldContent_ = Watched<Gtk::Widget>(*shown->get_child());
          shown->get_child()->set_sensitive(false);
        }
      },
      true);
  signal_hide().connect([this] {
    if (Gtk::Widget* content = heldContent_.get()) content->set_sensitive(true);
    heldContent_ = nullptr;
  });
}

LibraryFolderDialog::~LibraryFolderDialog() {
  // The parent can outlive the dialog; a handler left connected would call into a destroyed
  // object.
  parentClosed_.disconnect();
  // Covers a dialog destroyed while still up. After a hide heldContent_ is already empty and this
  // does nothing.
  if (Gtk::Widget* content = heldContent_.get()) content->set_sensitive(true);
}

// There are three outcomes: an exception shows the error and keeps the form open, no folder keeps
// it open without a message, and a folder ends it.
void LibraryFolderDialog::accept() {
  std::optional<std::string> folder;
  try {
    folder = acceptLibraryFolder(field_->get_text());
  } catch (const std::exception&) {
    error_->set_text(L10n::current().libraryFolderError());
    error_->show();
    reveal(*error_);
    return;
  }
  if (!folder) return;
  // Set before the response goes out, because handling the response reads chosen().
  chosen_ = folder;
  response(acceptedResponse);
}

Task<void> LibraryFolderDialog::browse() {
  auto alive = life_.token();
  std::optional<std::string> start;
  std::error_code error;
  const std::string typed = field_->get_text();
  // The chooser starts in the typed folder only if it exists; a half-typed path gives no start
  // folder. The error_code form reports a file system error as false instead of throwing.
  if (!typed.empty() && std::filesystem::is_directory(typed, error)) start = typed;
  std::optional<std::string> picked = co_await picker_(*this, start);
  // A cancelled picker leaves the typed text alone, and the dialog may have closed while the
  // picker was open. A picked folder is only filled in: accept() still has to check it.
  if (!alive || !picked) co_return;
  field_->set_text(*picked);
}

Task<std::optional<std::string>> LibraryFolderDialog::chooseFolder(
    Gtk::Window& parent, std::optional<std::string> start) {
  const AppLocalizations& l10n = L10n::current();
  auto chooser = std::make_unique<Gtk::FileChooserDialog>(parent, l10n.libraryFolderTitle(),
                                                          Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  chooser->set_modal(true);
  chooser->add_button(l10n.commonCancel(), Gtk::RESPONSE_CANCEL);
  chooser->add_button(l10n.libraryFolderUse(), Gtk::RESPONSE_ACCEPT);
  chooser->set_default_response(Gtk::RESPONSE_ACCEPT);
  if (start) chooser->set_current_folder(*start);
  // Cancel, Escape and closing the chooser all count as no folder.
  auto read = [](Gtk::FileChooserDialog& d, int id) -> std::optional<std::string> {
    if (id != Gtk::RESPONSE_ACCEPT) return std::nullopt;
    return d.get_filename();
  };
  Task<std::optional<std::string>> chosen = runDialog(std::move(chooser), read);
  std::optional<std::string> folder = co_await chosen;
  co_return folder;
}

Task<std::optional<std::string>> askLibraryFolder(Watched<Gtk::Window> parent,
                                                  std::string initialPath, bool firstRun,
                                                  LibraryFolderDialog::Picker picker) {
  // The window may have gone before this runs; the answer is then none, the same as for a
  // cancelled form.
  Gtk::Window* window = parent.get();
  if (!window) co_return std::nullopt;
  auto dialog =
      std::make_unique<LibraryFolderDialog>(*window, initialPath, firstRun, std::move(picker));
  // Only accept() ends the dialog with a folder; the welcome form cannot be closed
  // otherwise (Escape and the window's close are refused).
  auto accept = [firstRun](int response) {
    if (response == LibraryFolderDialog::acceptedResponse) return true;
    if (response == Gtk::RESPONSE_APPLY) return false;
    return !firstRun;
  };
  // Taken before the dialog is moved into runDialog(). The pointer is used only by a handler on
  // that dialog's own button.
  LibraryFolderDialog* shown = dialog.get();
  shown->useButton().signal_clicked().connect([shown] { shown->accept(); });
  auto read = [](LibraryFolderDialog& d, int response) -> std::optional<std::string> {
    if (response != LibraryFolderDialog::acceptedResponse) return std::nullopt;
    return d.chosen();
  };
  Task<std::optional<std::string>> asked = runDialog(std::move(dialog), read, accept);
  std::optional<std::string> folder = co_await asked;
  co_return folder;
}

namespace {

Gtk::Window* windowOf(const Watched<Gtk::Widget>& page) {
  Gtk::Widget* widget = page.get();
  // get_toplevel() returns the topmost widget even when the page is not in a window, hence the
  // cast, which then gives null.
  return widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
}

Watched<Gtk::Window> watchedWindow(const Watched<Gtk::Widget>& page) {
  return Watched<Gtk::Window>(windowOf(page));
}

Task<bool> confirmOver(Watched<Gtk::Widget> page, ConfirmQuestion question) {
  Gtk::Window* window = windowOf(page);
  // No window means no question, and the answer is no, so restart() and the deletions stop without
  // touching anything.
  if (!window) co_return false;
  auto dialog = std::make_unique<ConfirmDialog>(
      *window, ConfirmDialog::Options{question.icon, question.title, question.body,
                                      question.confirmLabel, std::nullopt});
  // Only the confirm button counts as yes; Escape or closing the dialog is a no.
  auto read = [](ConfirmDialog&, int response) { return response == Gtk::RESPONSE_OK; };
  Task<bool> asked = runDialog(std::move(dialog), read);
  const bool yes = co_await asked;
  co_return yes;
}

Task<void> pushPreview(Watched<Gtk::Widget> page, PrintJob job) {
  Gtk::Widget* widget = page.get();
  Navigator* navigator = widget ? Navigator::of(*widget) : nullptr;
  if (!navigator) co_return;
  PrintPreviewPage::Options options{job.title, job.document, job.pdfOnly, job.printEdition};
  auto* preview = Gtk::make_managed<PrintPreviewPage>(std::move(options));
  // The callback given to push() fulfils this, so the caller's task lasts until the preview is
  // closed rather than just opened.
  Later<bool> closed;
  navigator->push(*Gtk::make_managed<BackKeys>(*preview),
                  [closed]() mutable { closed.give(true); });
  co_await closed;
}

}  // namespace

// The hooks may be called after the page has been destroyed, so they hold a watched reference and
// not the widget itself.
HomePageHooks pageHooks(Gtk::Widget& page) {
  Watched<Gtk::Widget> watched(page);
  HomePageHooks hooks;
  hooks.mounted = [watched] { return watched.get() != nullptr; };
  hooks.routeCurrent = [watched] {
    Gtk::Widget* widget = watched.get();
    Navigator* navigator = widget ? Navigator::of(*widget) : nullptr;
    auto route = navigator ? navigator->routeOf(*widget) : nullptr;
    // False also when the page has gone, has no navigator or has no route.
    return route && route->isCurrent();
  };
  hooks.toast = [watched](const std::string& text) {
    if (Gtk::Widget* widget = watched.get()) showMessageBar(*widget, text);
  };
  // Goes through the application's navigator instead of the page, so the message can appear after
  // the page has gone.
  hooks.say = [](const std::string& text) {
    if (Navigator* navigator = appNavigator()) showMessageBar(*navigator, text);
  };
  hooks.toastUndo = [watched](const std::string& text, std::function<void()> undo) {
    if (Gtk::Widget* widget = watched.get()) {
      showMessageBar(*widget, text, L10n::current().homeUndo(), std::move(undo));
    }
  };
  hooks.askLibrary = [watched](std::string initial, bool firstRun) {
    return askLibraryFolder(watchedWindow(watched), std::move(initial), firstRun);
  };
  hooks.confirm = [watched](ConfirmQuestion question) {
    return confirmOver(watched, std::move(question));
  };
  hooks.rate = [watched](std::string title, int stars) {
    const AppLocalizations& l10n = L10n::current();
    RateDialog::Options options;
    options.title = l10n.homeRateTitle();
    options.message = l10n.homeRateMessage(title);
    options.stars = stars;
    options.confirmLabel = l10n.homeMarkDone();
    // Lets the user back out; markDone() takes an empty answer as no change.
    options.cancelable = true;
    return RateDialog::ask(watchedWindow(watched), std::move(options));
  };
  hooks.runImport = [watched](std::string label, std::string libraryPath, KeySet knownKeys,
                              ImportRun job) {
    // The label comes first in the hook but last in runImportJob(); both it and the library path
    // are strings, so a swap would still compile.
    return runImportJob(watchedWindow(watched), std::move(libraryPath), std::move(knownKeys),
                        std::move(job), std::move(label));
  };
  hooks.showWithdrawn = [watched](std::vector<PuzzleSource> feeds) {
    return withdrawn_notice::showNotice(watched, std::move(feeds));
  };
  hooks.showPrint = [watched](PrintJob job) { return pushPreview(watched, std::move(job)); };
  hooks.importPdfs = [watched](std::vector<ImportSource> sources, KeySet knownKeys,
                               std::string libraryPath, bool strict) {
    return pdf_import_flow::importPrintablePdfs(watched, std::move(sources), std::move(knownKeys),
                                                std::move(libraryPath), strict);
  };
  hooks.pickSolution = [watched] {
    return pdf_confirm_page::pickAndReadPdf(watched, pdf_import_flow::safeReader());
  };
  hooks.checkSources = checkWithFeedEngine;
  return hooks;
}

}  // namespace quillet
