#pragma once

// The page on which the user sees what the reader found in one printable PDF before it
// becomes a library puzzle: the grid, the first clues, the texts to correct, the date and
// the answers, with Add and Cancel. Also the picker that reads one answers PDF.

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/textview.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf_import/flow/pdf_import_flow.hpp"
#include "platform/async.hpp"

namespace Gtk {
class FileChooser;
}

namespace quillet {

class FilledBox;
class PageBody;

// Picks an answers PDF and reads it: the read, or none when cancelled; fails with
// PdfProblem or another failure.
using PickAnswers = std::function<Task<std::optional<PdfRead>>()>;

class PdfConfirmPage : public Gtk::Box {
 public:
  PdfConfirmPage(std::shared_ptr<PdfPuzzle> puzzle, std::string fileName, PickAnswers pickAnswers);
  ~PdfConfirmPage() override;

  // True after Add, false after Cancel, none while open or after going back.
  std::optional<bool> result() const { return result_; }

  // What tests and the tour read and press.
  Gtk::Entry& titleField() { return title_; }
  Gtk::Entry& authorField() { return author_; }
  Gtk::Entry& dateField() { return date_; }
  Gtk::Entry& copyrightField() { return copyright_; }
  Gtk::TextView& notesField() { return notes_; }
  std::string headerTitle() const;
  std::string headerLine() const;
  bool reading() const { return reading_; }
  bool answersAdded() const { return answersAdded_; }
  const std::optional<std::string>& answersProblem() const { return answersProblem_; }
  std::optional<std::chrono::year_month_day> day() const { return day_; }
  // The answers card: a change between checking off and on blends its colour and fades its
  // contents in over `cardChangeMs` (at once without animations or off screen).
  static constexpr int cardChangeMs = 350;
  bool cardChanging() const { return cardTick_ != 0; }
  // The card's fill as drawn now.
  std::uint32_t cardFill() const;
  // How far the running change has come, from 0 to 1 (1 at rest).
  double cardChange() const { return cardChange_; }
  // Runs what the date field's tap and end icon do.
  void pickDay();
  void clearDay();
  void importSolution() { _importSolution().detach(); }
  void add();
  void cancel();

 private:
  void build();
  void refresh();
  void refreshHeader();
  void refreshCard();
  // Starts the card's change from what it shows now to `target`, or jumps there.
  void changeCard(bool animate, std::uint32_t target);
  void stepCard(std::int64_t now);
  void stopCard();
  void showDay();
  Task<void> _importSolution();
  Task<void> _pickDay();
  Gtk::Widget* field(const std::string& label, Gtk::Widget& input);

  std::shared_ptr<PdfPuzzle> puzzle_;
  std::string fileName_;
  PickAnswers pickAnswers_;
  Lifetime lifetime_;

  std::optional<std::chrono::year_month_day> day_;
  bool reading_ = false;
  bool answersAdded_ = false;
  std::optional<std::string> answersProblem_;
  std::optional<bool> result_;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box header_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box card_{Gtk::ORIENTATION_VERTICAL, 6};
  // The card as last built, its contents, and its change: the state it shows, the fill it
  // comes from and goes to, and the frame time it began at (-1 until its first frame).
  FilledBox* cardBox_ = nullptr;
  std::vector<Gtk::Widget*> cardContent_;
  std::optional<bool> cardChecked_;
  std::uint32_t cardFrom_ = 0;
  std::uint32_t cardTo_ = 0;
  double cardChange_ = 1;
  std::int64_t cardStart_ = -1;
  guint cardTick_ = 0;
  Gtk::Entry title_, author_, date_, copyright_;
  Gtk::TextView notes_;
  PageBody* body_ = nullptr;
};

namespace pdf_confirm_page {

// Pushes the confirm page over the navigator of `context`; true after Add, false after
// Cancel, none when the user went back (or there is no navigator).
Task<std::optional<bool>> confirm(Watched<Gtk::Widget> context, std::shared_ptr<PdfPuzzle> puzzle,
                                  std::string fileName, PickAnswers pickAnswers);

// The file picker for one PDF; the read of the picked file (refused unread over 20 MiB),
// or none when cancelled.
Task<std::optional<PdfRead>> pickAndReadPdf(Watched<Gtk::Widget> from,
                                            pdf_import_flow::PdfReader reader);

// The PDF file picker's file type group.
void addPdfFilter(Gtk::FileChooser& chooser);

}  // namespace pdf_confirm_page

}  // namespace quillet
