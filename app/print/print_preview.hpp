#pragma once

// The print preview page: the document that will be printed, the paper it is laid out
// on (Letter or A4), and, for a puzzle that also has the publisher's printable PDF, the
// choice between that print edition and the program's own layout. It prints through
// GTK's print operation and saves the document through the file save dialog.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"
#include "print/render.hpp"

namespace Gtk {
class Button;
class RadioButton;
class Label;
}  // namespace Gtk

typedef struct _PopplerDocument PopplerDocument;

namespace quillet {

class PuzFile;

// The pages of a PDF one under the other, each at most 680 pixels wide; a spinner while
// the document is on its way, or an error instead of pages.
class PdfPagesView : public Gtk::Stack {
 public:
  PdfPagesView();
  ~PdfPagesView() override;

  void showLoading();
  // Shows the pages of `pdf`; bytes that are no PDF show as an error.
  void showPdf(std::vector<std::uint8_t> pdf);
  void showError(const std::string& text);

  bool loading() const { return get_visible_child_name() == "loading"; }
  bool failed() const { return get_visible_child_name() == "error"; }
  int pageCount() const;
  // A page's size in points.
  std::pair<double, double> pageSize(int page) const;
  // The pixel width the pages are drawn at.
  int pageWidth() const { return pageWidth_; }

 private:
  class Pages;
  void layoutPages(int width);
  std::vector<std::uint8_t> bytes_;
  PopplerDocument* document_ = nullptr;
  int pageWidth_ = 0;
  Pages* pages_ = nullptr;
  Gtk::Box* error_ = nullptr;
};

// One paper choice: its label and its format.
struct PrintPaper {
  std::string label;
  PageFormat format;
};
// Letter, then A4.
std::vector<PrintPaper> printPapers();

class PrintPreviewPage : public Gtk::Box {
 public:
  using Document = std::function<Task<std::vector<std::uint8_t>>(PageFormat)>;
  struct Options {
    std::string name;   // the entry's title
    Document document;  // the PDF for a format
    bool pdfOnly = false;
    std::optional<std::vector<std::uint8_t>> printEdition{};
  };

  explicit PrintPreviewPage(Options options);
  ~PrintPreviewPage() override;

  // The user's last choice between the print edition and the program's layout, for the
  // life of the process.
  static bool& usePrintEdition();

  // Without a dialog, prints go to this PDF file instead of the printer (none: the print
  // dialog). Used where no printer can be asked, as in the tests.
  static std::optional<std::string>& printToFile();

  // The suggested file name: `name` without control characters and < > : " / \ | ? *,
  // trimmed, "Puzzle" when nothing is left, then ".pdf".
  static std::string fileName(std::string_view name);

  const PageFormat& paper() const { return paper_; }
  std::size_t paperIndex() const;
  bool busy() const { return busy_; }
  bool original() const;
  bool fixed() const;
  bool narrow() const { return narrow_; }
  // How many documents have been asked for.
  std::size_t renderedCount() const { return rendered_.size(); }
  const PdfPagesView& preview() const { return *preview_; }

  // What the controls do.
  void choosePaper(std::size_t index);
  void chooseOriginal(bool original);
  Task<void> print();
  Task<void> save();

  // The document for a format: the print edition when it is chosen, else the one asked
  // for that format (asked once; a failure stays).
  Task<std::vector<std::uint8_t>> pdf(PageFormat format);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  struct Rendering;
  std::shared_ptr<Rendering> renderingFor(const PageFormat& format);
  static Task<void> fill(Document document, std::shared_ptr<Rendering> r);
  void refreshControls();
  void refreshPreview();
  void relayout(int width);
  // Runs an action unless one is running; shows its failure with `failure`.
  Task<void> run(std::function<Task<void>()> action,
                 std::function<std::string(std::string)> failure);
  Task<void> printNow();
  Task<void> saveNow();

  Options options_;
  PageFormat paper_ = PageFormat::letter();
  std::vector<std::shared_ptr<Rendering>> rendered_;
  bool busy_ = false;
  bool narrow_ = false;
  int laidOutWidth_ = -1;
  bool relayoutPending_ = false;
  Lifetime lifetime_;

  Gtk::Label* title_ = nullptr;
  Gtk::Box* sourceBox_ = nullptr;
  std::vector<Gtk::RadioButton*> sources_;
  Gtk::Box* paperBox_ = nullptr;
  Gtk::Box* spacer_ = nullptr;
  std::vector<Gtk::RadioButton*> papers_;
  Gtk::Button* saveButton_ = nullptr;
  Gtk::Widget* saveLabel_ = nullptr;
  Gtk::Button* printButton_ = nullptr;
  Gtk::Widget* printLabel_ = nullptr;
  Gtk::Stack* printIcon_ = nullptr;
  PdfPagesView* preview_ = nullptr;
  bool syncing_ = false;
};

// Opens the preview of a puzzle in the navigator of `from`: its title as the name, its
// layout with `header` and the user's word-break setting as the document.
void openPrintPreview(Gtk::Widget& from, const PuzFile& puz, std::optional<std::string> header);

// Asks for a crossword file (in the library folder when there is one) and opens its
// preview; a file that cannot be read is reported in a message bar.
Task<void> pickAndPrint(Watched<Gtk::Widget> from);

}  // namespace quillet
