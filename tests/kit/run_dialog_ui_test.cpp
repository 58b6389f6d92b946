#include "kit/run_dialog.hpp"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui_kit.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using test::waitFor;

// How many response signals are being emitted now.
int& emitting() {
  static int count = 0;
  return count;
}

// What became of a probe dialog.
struct Fate {
  bool destroyed = false;
  bool destroyedInItsSignal = false;
};

// A dialog with Yes, No and Again (a response of its own), which records when it is
// destroyed whether a response signal was still being emitted.
class ProbeDialog : public KitDialog {
 public:
  static constexpr int again = 7;

  ProbeDialog(Gtk::Window& parent, std::shared_ptr<Fate> fate, std::string note)
      : KitDialog(parent, {"", "Probe", 460}), fate_(std::move(fate)), note_(std::move(note)) {
    addAction("No", Gtk::RESPONSE_CANCEL, false);
    addAction("Again", again, false);
    addAction("Yes", Gtk::RESPONSE_OK, true);
    // Before every handler connected the usual way (after the class's own).
    signal_response().connect([](int) { ++emitting(); }, false);
  }
  ~ProbeDialog() override {
    fate_->destroyed = true;
    fate_->destroyedInItsSignal = emitting() > 0;
  }
  // Connected after the awaiting helper's handler: the end of the emission.
  void closeTheBracket() {
    signal_response().connect([](int) { --emitting(); });
  }
  const std::string& note() const { return note_; }

 private:
  std::shared_ptr<Fate> fate_;
  std::string note_;
};

// A close request as the window manager sends it.
void closeByWindowManager(Gtk::Window& window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

struct RunDialogTest : ::testing::Test {
  Gtk::Window window;
  void SetUp() override {
    emitting() = 0;
    window.set_default_size(800, 600);
    window.show();
    ASSERT_TRUE(test::waitForFrame(window));
  }
};

TEST_F(RunDialogTest, TheAnswerIsReadFromTheDialogForTheResponseThatEndsIt) {
  struct Case {
    std::vector<int> responses;  // sent in order; the dialog stays open until the last
    std::string answer;
  };
  for (const Case& c : {
           Case{{Gtk::RESPONSE_OK}, "yes -5"},
           Case{{ProbeDialog::again, ProbeDialog::again, Gtk::RESPONSE_CANCEL}, "yes -6"},
           // The owner closing it ends it although `accept` takes only Yes and No.
           Case{{ProbeDialog::again, Gtk::RESPONSE_NONE}, "yes -1"},
           // Taken by `accept` only when the window manager asks to close.
           Case{{Gtk::RESPONSE_DELETE_EVENT}, "yes -4"},
       }) {
    auto fate = std::make_shared<Fate>();
    auto dialog = std::make_unique<ProbeDialog>(window, fate, "yes");
    ProbeDialog* probe = dialog.get();
    auto read = [](ProbeDialog& d, int response) {
      return d.note() + " " + std::to_string(response);
    };
    auto accept = [](int response) { return response != ProbeDialog::again; };
    auto task = runDialog(std::move(dialog), read, accept);
    probe->closeTheBracket();
    ASSERT_TRUE(probe->get_visible());
    for (std::size_t i = 0; i + 1 < c.responses.size(); ++i) {
      probe->response(c.responses[i]);
      test::drain();
      EXPECT_TRUE(probe->get_visible()) << c.answer << " after " << c.responses[i];
      EXPECT_FALSE(task.ready()) << c.answer;
    }
    probe->response(c.responses.back());
    ASSERT_TRUE(waitFor([&] { return task.ready(); })) << c.answer;
    EXPECT_EQ(task.get(), c.answer);
    EXPECT_TRUE(fate->destroyed) << c.answer;
  }
}

TEST_F(RunDialogTest, TheDialogHidesAtOnceAndIsDestroyedOnlyAfterItsSignal) {
  auto fate = std::make_shared<Fate>();
  auto dialog = std::make_unique<ProbeDialog>(window, fate, "");
  ProbeDialog* probe = dialog.get();
  Task<int> task = runDialog(std::move(dialog));
  probe->closeTheBracket();
  ASSERT_TRUE(test::waitForFrame(*probe));
  auto* yes = probe->get_widget_for_response(Gtk::RESPONSE_OK);
  ASSERT_NE(yes, nullptr);
  dynamic_cast<Gtk::Button*>(yes)->clicked();
  EXPECT_FALSE(probe->get_visible());
  EXPECT_FALSE(fate->destroyed) << "destroyed inside its own signal";
  EXPECT_FALSE(task.ready());
  ASSERT_TRUE(waitFor([&] { return task.ready(); }));
  EXPECT_EQ(task.get(), Gtk::RESPONSE_OK);
  EXPECT_TRUE(fate->destroyed);
  EXPECT_FALSE(fate->destroyedInItsSignal);
  EXPECT_EQ(emitting(), 0);
}

TEST_F(RunDialogTest, EscapeAndTheWindowManagersCloseGiveTheCancelAnswer) {
  struct Case {
    const char* how;
    bool dismissible;
  };
  for (const Case& c : {Case{"escape", true}, Case{"window manager", true}, Case{"escape", false},
                        Case{"window manager", false}}) {
    const std::string label = std::string(c.how) + (c.dismissible ? "" : ", not dismissible");
    auto dialog = std::make_unique<ConfirmDialog>(
        window, ConfirmDialog::Options{"close", "Delete?", "Really?", "Delete", std::nullopt});
    ConfirmDialog* confirm = dialog.get();
    auto read = [](ConfirmDialog&, int response) { return response == Gtk::RESPONSE_OK; };
    // A dialog that must not be closed blocks the window manager's request and refuses the
    // close response (which Escape gives directly).
    std::function<bool(int)> accept;
    if (!c.dismissible) {
      confirm->signal_delete_event().connect([](GdkEventAny*) { return true; }, false);
      accept = [](int response) { return response != Gtk::RESPONSE_DELETE_EVENT; };
    }
    auto task = runDialog(std::move(dialog), read, accept);
    ASSERT_TRUE(test::waitForFrame(*confirm)) << label;
    if (std::string(c.how) == "escape") {
      test::tapKey(*confirm, GDK_KEY_Escape);
    } else {
      closeByWindowManager(*confirm);
    }
    if (c.dismissible) {
      ASSERT_TRUE(waitFor([&] { return task.ready(); })) << label;
      EXPECT_FALSE(task.get()) << label;
      continue;
    }
    test::drain();
    EXPECT_TRUE(confirm->get_visible()) << label;
    EXPECT_FALSE(task.ready()) << label;
    confirm->confirmButton().clicked();
    ASSERT_TRUE(waitFor([&] { return task.ready(); })) << label;
    EXPECT_TRUE(task.get()) << label;
  }
}

// A page that asks a question and writes the answer into itself when it comes; when it
// goes away it may close its open question, as the solver screen's pieces do.
class AskingPage : public Gtk::Box {
 public:
  explicit AskingPage(bool closesItsDialog) : closesItsDialog_(closesItsDialog) {}
  ~AskingPage() override {
    if (closesItsDialog_ && dialog_) dialog_->response(Gtk::RESPONSE_NONE);
  }

  Task<bool> ask(Watched<Gtk::Window> parent) {
    const Lifetime::Token alive = lifetime_.token();
    Gtk::Window* window = parent.get();
    if (!window) co_return false;
    auto dialog = std::make_unique<ConfirmDialog>(
        *window, ConfirmDialog::Options{"close", "Leave?", "Body", "Leave", std::nullopt});
    dialog_ = dialog.get();
    Task<int> asked = runDialog(std::move(dialog));
    const int response = co_await asked;
    if (!alive) co_return false;
    // AddressSanitizer fails the test when this runs on a page that has gone.
    dialog_ = nullptr;
    answer_ = response;
    co_return true;
  }
  ConfirmDialog* dialog() const { return dialog_; }
  std::optional<int> answer() const { return answer_; }

 private:
  bool closesItsDialog_;
  ConfirmDialog* dialog_ = nullptr;
  std::optional<int> answer_;
  Lifetime lifetime_;
};

TEST_F(RunDialogTest, APageThatGoesWhileItsDialogIsOpenIsNeverTouchedAgain) {
  struct Case {
    const char* name;
    bool pageGoes;
    bool closesItsDialog;
  };
  for (const Case& c : {Case{"page stays", false, false}, Case{"page goes", true, false},
                        Case{"page goes and closes it", true, true}}) {
    auto* page = new AskingPage(c.closesItsDialog);
    window.add(*page);
    page->show();
    Task<bool> task = page->ask(window);
    ConfirmDialog* dialog = page->dialog();
    ASSERT_NE(dialog, nullptr) << c.name;
    const Lifetime::Token dialogAlive = Lifetime::of(*dialog);
    ASSERT_TRUE(test::waitForFrame(*dialog)) << c.name;
    if (c.pageGoes) {
      test::clearWindow(window);
      delete page;
      page = nullptr;
    }
    if (c.closesItsDialog) {
      // Closed with its page: hidden at once, destroyed once the loop has run.
      EXPECT_FALSE(dialog->get_visible()) << c.name;
    } else {
      test::drain();
      ASSERT_TRUE(dialog->get_visible()) << c.name;
      dialog->confirmButton().clicked();
    }
    ASSERT_TRUE(waitFor([&] { return task.ready(); })) << c.name;
    EXPECT_EQ(task.get(), !c.pageGoes) << c.name;
    EXPECT_FALSE(dialogAlive) << c.name << ": the dialog was not destroyed";
    if (page) {
      EXPECT_EQ(page->answer(), std::optional<int>(Gtk::RESPONSE_OK));
      test::clearWindow(window);
      delete page;
    }
  }
}

}  // namespace
}  // namespace quillet
