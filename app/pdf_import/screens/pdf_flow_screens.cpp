/*
 * Gives the import flow its user interface as a set of callbacks over one widget. Each callback
 * holds a watched reference and looks the widget up when it is called, so a screen closed in the
 * meantime leads to an empty answer or to nothing happening. Questions and problems are dialogs
 * the flow waits for, while the progress dialog runs detached and is closed through a pointer
 * shared by two callbacks. importPrintablePdfs() builds this set and passes it to the overload
 * that holds the logic.
 */
#include "pdf_import/screens/pdf_flow_screens.hpp"

#include <glib.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include "about/shell_pages.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "pdf_import/screens/pdf_confirm_page.hpp"
#include "shell/back_nav.hpp"

namespace quillet::pdf_import_flow {

namespace {

// Null when the widget is gone or is not inside a window, since the topmost widget is then not a
// Gtk::Window.
Gtk::Window* windowOf(const Watched<Gtk::Widget>& context) {
  Gtk::Widget* widget = context.get();
  return widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
}

// A label for a dialog's body, wrapping within its width.
Gtk::Label* bodyText(const std::string& text, int width) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_max_width_chars(1);
  // Gives the wrapping label a definite width: a content width of 500 is cut to 460 and leaves
  // 412, one of 400 leaves 352.
  label->set_size_request(std::min(width, 460) - 48, -1);
  return label;
}

// Resolves to an index into `labels`, or to none when the user picks none of them or there is no
// window.
Task<std::optional<std::size_t>> askWhichPuzzle(Watched<Gtk::Widget> context, std::string title,
                                                std::vector<std::string> labels) {
  Gtk::Window* window = windowOf(context);
  if (!window) co_return std::nullopt;
  auto dialog = std::make_unique<KitDialog>(*window, KitDialog::Options{"help", title, 460});
  dialog->set_name("pdf-which-puzzle");
  // Ownership moves to runDialog() below, so the button handlers keep this plain pointer. They sit
  // inside the dialog and cannot be clicked after it is gone.
  KitDialog* shown = dialog.get();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto* button = Gtk::make_managed<Gtk::Button>(labels[i]);
    button->get_style_context()->add_class("quillet-outlined-button");
    button->set_name("pdf-candidate-" + std::to_string(i));
    button->set_margin_bottom(8);
    if (auto* label = dynamic_cast<Gtk::Label*>(button->get_child())) {
      label->set_line_wrap(true);
      label->set_max_width_chars(1);
    }
    // The index serves as the response id. GTK's own ids are negative, so indices from 0 up cannot
    // clash with them.
    button->signal_clicked().connect([shown, i] { shown->response(static_cast<int>(i)); });
    shown->content().pack_start(*button, false, false);
  }
  shown->content().show_all();
  shown->addAction(L10n::current().pdfImportNoneOfThese(), Gtk::RESPONSE_CANCEL, false);
  const std::size_t count = labels.size();
  auto read = [count](KitDialog&, int response) -> std::optional<std::size_t> {
    // Cancelling or closing gives a negative id and so none. With three labels, only 0 to 2 count
    // as a choice.
    if (response < 0 || static_cast<std::size_t>(response) >= count) return std::nullopt;
    return static_cast<std::size_t>(response);
  };
  Task<std::optional<std::size_t>> asking = runDialog(std::move(dialog), read);
  std::optional<std::size_t> chosen = co_await asking;
  co_return chosen;
}

Task<void> tellProblem(Watched<Gtk::Widget> context, std::string title, std::string text) {
  Gtk::Window* window = windowOf(context);
  if (!window) co_return;
  auto dialog =
      std::make_unique<KitDialog>(*window, KitDialog::Options{"picture_as_pdf", title, 460});
  dialog->set_name("pdf-problem");
  dialog->content().pack_start(*bodyText(text, dialog->contentWidth()), false, false);
  dialog->content().show_all();
  // The toolkit's own close label, in its own translation.
  dialog->addAction(g_dgettext("gtk30", "_Close"), Gtk::RESPONSE_CLOSE, true);
  // Enter closes it, wherever the focus lies.
  dialog->set_default_response(Gtk::RESPONSE_CLOSE);
  Task<int> closing = runDialog(std::unique_ptr<Gtk::Dialog>(std::move(dialog)));
  co_await closing;
}

// Shared by showProgress and closeProgress so that both mean the same dialog; the pointer is null
// while none is open.
struct Progress {
  ProgressDialog* dialog = nullptr;
};

}  // namespace

FlowScreens screensOver(Watched<Gtk::Widget> context, PdfReader reader) {
  FlowScreens screens;
  screens.read = reader;
  screens.shown = [context] {
    Gtk::Widget* widget = context.get();
    if (!widget) return false;
    Navigator* navigator = Navigator::of(*widget);
    // Without a navigator it is enough that the widget lives; with one, it must still belong to a
    // route.
    return !navigator || navigator->routeOf(*widget) != nullptr;
  };
  auto progress = std::make_shared<Progress>();
  screens.showProgress = [context, progress](const std::string& label) {
    Gtk::Window* window = windowOf(context);
    if (!window) return;
    auto dialog = std::make_unique<ProgressDialog>(*window, label);
    dialog->set_name("pdf-reading");
    // Kept before ownership moves on, as closeProgress has no other way to reach the dialog.
    progress->dialog = dialog.get();
    // Only the flow closes it.
    dialog->signal_delete_event().connect([](GdkEventAny*) { return true; }, false);
    auto never = [](int) { return false; };
    // Detached, so the call returns with the dialog still open and the flow can go on reading.
    runDialog(std::move(dialog), never).detach();
  };
  screens.closeProgress = [progress] {
    // The pointer is emptied before the dialog is answered, so a second call finds nothing and
    // does no harm.
    if (ProgressDialog* dialog = std::exchange(progress->dialog, nullptr)) {
      dialog->response(Gtk::RESPONSE_NONE);
    }
  };
  screens.whichPuzzle = [context](std::string title, std::vector<std::string> labels) {
    return askWhichPuzzle(context, std::move(title), std::move(labels));
  };
  screens.confirm = [context, reader](std::shared_ptr<PdfPuzzle> puzzle,
                                      std::string fileName) -> Task<bool> {
    PickAnswers pick = [context, reader] {
      return pdf_confirm_page::pickAndReadPdf(context, reader);
    };
    Task<std::optional<bool>> confirming =
        pdf_confirm_page::confirm(context, std::move(puzzle), std::move(fileName), pick);
    const std::optional<bool> answer = co_await confirming;
    // Going back gives no answer and counts as false, so the flow treats it like Cancel.
    co_return answer.value_or(false);
  };
  screens.showProblem = [context](std::string title, std::string text) {
    return tellProblem(context, std::move(title), std::move(text));
  };
  screens.summary = [context](const std::string& text) {
    if (Gtk::Widget* widget = context.get()) showMessageBar(*widget, text);
  };
  return screens;
}

// The first argument selects the overload: FlowScreens leads to the logic, a watched widget to
// this wrapper.
Task<PdfImportOutcome> importPrintablePdfs(Watched<Gtk::Widget> context,
                                           std::vector<ImportSource> sources, KeySet knownKeys,
                                           std::string libraryPath, bool strict, PdfReader reader) {
  Task<PdfImportOutcome> running =
      importPrintablePdfs(screensOver(context, std::move(reader)), std::move(sources),
                          std::move(knownKeys), std::move(libraryPath), strict);
  PdfImportOutcome outcome = co_await running;
  co_return outcome;
}

}  // namespace quillet::pdf_import_flow
