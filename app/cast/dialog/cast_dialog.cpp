/*
 * Builds the dialog that connects a TV in one of three ways: a typed screen code, a device the
 * caster found, or a Fire TV whose app is launched to obtain a code. While the dialog is open each
 * way goes through claimWith, which counts the new TV or turns the failure into a message.
 * Handlers change members and call rebuildSoon, and one idle callback then draws the whole content
 * again around the one lasting code field. Closing ends a lifetime token that the coroutines use
 * to give up on showing results. A second, smaller dialog gives the steps for a Fire TV without
 * the app.
 */
#include "cast/dialog/cast_dialog.hpp"

#include <gtkmm/radiobutton.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include "cast/caster/screen_code.hpp"
#include "cast/dialog/cast_dialog_rules.hpp"
#include "kit/code_field.hpp"
#include "kit/run_dialog.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "party/tv_code.hpp"
#include "platform/json_in.hpp"
#include "platform/user_message.hpp"
#include "settings/settings.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// The dialog's own looks: the code field's large spaced letters, the view picker's padding
// (its colours are the kit's segmented choices) and the Fire TV dialog's gradient tiles.
std::string castSheet(double) {
  std::string css;
  css += "entry.tv-code-field { min-height: 48px; }\n";
  css += ".tv-view-picker button { padding: 6px 14px; }\n";
  css +=
      ".firetv-tile { border-radius: 18px; background-image: linear-gradient(135deg, "
      "@quillet_scheme_start, @quillet_scheme_seed, @quillet_scheme_end); }\n";
  // The radius is half of the 36 pixels that the step numbers request, which makes them round.
  css +=
      ".firetv-step-number { border-radius: 18px; color: #FFFFFF; font-weight: 700; "
      "background-image: linear-gradient(135deg, @quillet_scheme_start, @quillet_scheme_end); }\n";
  css +=
      ".firetv-soon { border-radius: 999px; padding: 6px 12px; "
      "background-color: @m3_secondary_container; color: @m3_on_secondary_container; }\n";
  css += ".firetv-title { font-size: 22px; font-weight: 800; }\n";
  return css;
}

void installCastStyle() {
  // The sheet is installed once per process, though both dialogs ask for it in their constructors.
  static bool installed = false;
  if (installed) return;
  installed = true;
  installScaledSheet(castSheet);
}

void addClass(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

Gtk::Label* heading(const std::string& text, bool first) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  SectionHeading::style(*label);
  label->set_xalign(0);
  label->set_line_wrap(true);
  // With wrapping on, a natural width of one character keeps a long heading from widening the
  // dialog; the label fills the width it is given instead.
  label->set_max_width_chars(1);
  label->set_margin_top(first ? 0 : 20);
  label->set_margin_bottom(8);
  return label;
}

Gtk::Image* themedIcon(std::string_view icon, int size, const Gdk::RGBA& color) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  // When no picture can be made for the glyph, the image stays empty and the caller still gets a
  // widget to pack.
  if (auto pixbuf = glyphPixbuf(icon, size, color)) image->set(pixbuf);
  return image;
}

std::string codeText(const Gtk::Entry& entry) {
  return std::string(entry.get_text());
}

Gtk::Window* windowOf(Gtk::Widget& w) {
  // Outside a window get_toplevel gives some other widget and the cast yields null, so callers
  // test the result.
  return dynamic_cast<Gtk::Window*>(w.get_toplevel());
}

}  // namespace

CastDialog::CastDialog(Gtk::Window& parent, Inputs inputs)
    : KitDialog(parent,
                [] {
                  KitDialog::Options o;
                  o.title = L10n::current().castTitle();
                  o.width = 480;
                  // The image starts empty. rebuild draws the glyph into it, since the picture
                  // depends on whether a TV is connected.
                  o.picture = Gtk::make_managed<Gtk::Image>();
                  return o;
                }()),
      inputs_(std::move(inputs)),
      caster_(*inputs_.caster),
      view_(inputs_.view),
      answers_(inputs_.answers),
      claimed_(inputs_.showing) {
  installCastStyle();
  set_name("cast-dialog");
  const auto& m = L10n::current();
  // The picture KitDialog placed above the title.
  if (auto* area = get_content_area()) {
    auto children = area->get_children();
    if (!children.empty()) icon_ = dynamic_cast<Gtk::Image*>(children.front());
  }

  // The dialog owns the field itself instead of handing it to a container, because each rebuild
  // destroys the widgets around it while the typed text has to stay.
  field_ = std::make_unique<Gtk::Entry>();
  field_->set_name("tv-code");
  addClass(*field_, "tv-code-field");
  // Zero means no limit, so a long paste reaches formatField whole and is not cut by the entry
  // first.
  field_->set_max_length(0);
  field_->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_CHARS | Gtk::INPUT_HINT_NO_SPELLCHECK |
                          Gtk::INPUT_HINT_NO_EMOJI);
  field_->set_icon_from_pixbuf(glyphPixbuf("tv", 22, themeColors().onSurfaceVariant),
                               Gtk::ENTRY_ICON_PRIMARY);
  // Streamer mode draws the code as bullets and shows no sample code.
  if (inputs_.streamerMode) {
    field_->set_visibility(false);
    field_->set_invisible_char(U'\u2022');
  } else {
    field_->set_placeholder_text("K7PM2 XQRHT");
  }
  fitCodeField(*field_, 22, 3);
  field_->signal_changed().connect([this] { formatField(); });
  // A typed or pasted insert ends by putting the caret just after what was inserted, as
  // counted before the formatting (which may have added the space): after the default
  // handler, the caret it is about to set goes to the end of the formatted code instead.
  field_->signal_insert_text().connect(
      [this](const Glib::ustring&, int* position) {
        if (position) *position = field_->get_text_length();
      },
      true);
  field_->signal_activate().connect([this] { connectTyped(); });
  field_->signal_focus_in_event().connect(
      [this](GdkEventFocus*) {
        // codeFocus_ is also set by addAnother and by a failed claim, as a request that the next
        // rebuild focus the field. Returning false lets GTK go on with its own focus handling.
        codeFocus_ = true;
        return false;
      },
      false);
  field_->signal_focus_out_event().connect(
      [this](GdkEventFocus*) {
        codeFocus_ = false;
        return false;
      },
      false);

  if (canClaim()) {
    searchAgain_ = &addAction(m.castSearchAgain(), searchAgainResponse, false);
    searchAgain_->set_name("tv-search-again");
  }
  close_ = &addAction(m.commonCancel(), Gtk::RESPONSE_CLOSE, false);
  close_->set_name("tv-close");

  // The opener may be missing or may return null, so later uses of fireTvs_ test it.
  if (canClaim() && inputs_.fireTvSearch) {
    fireTvs_ = inputs_.fireTvSearch();
    if (fireTvs_)
      listeners_.push_back(fireTvs_->signal_changed().connect([this] { rebuildSoon(); }));
  }
  listeners_.push_back(caster_.signal_changed().connect([this] { rebuildSoon(); }));
  listeners_.push_back(
      caster_.messages().connect([this](const JsonValue& map) { heardFromTv(map); }));

  // Opening: the searches, the party's TVs at this moment, then their changes.
  if (canClaim()) search();
  // This is the starting point for onTvs, which compares each new count with the previous one. It
  // is taken before the change signal is connected.
  tvCount_ = inputs_.tvs ? static_cast<int>(inputs_.tvs().size()) : 0;
  if (inputs_.changes) listeners_.push_back(inputs_.changes->connect([this] { onTvs(); }));
  // The first build is direct, not through the idle callback, so the dialog has its content before
  // it is shown.
  rebuild();
}

CastDialog::~CastDialog() {
  closing();
  pending_.disconnect();
  // The field belongs to field_ and not to the row that holds it, so it leaves the row before the
  // two are destroyed.
  if (Gtk::Container* parent = field_->get_parent()) parent->remove(*field_);
}

Task<void> CastDialog::run(Gtk::Window& parent, Inputs inputs) {
  auto dialog = std::make_unique<CastDialog>(parent, std::move(inputs));
  // Search again arrives as a dialog response just as closing does; refusing it here keeps it from
  // counting as the dialog's end.
  auto accept = [](int response) { return response != searchAgainResponse; };
  Task<int> shown = runDialog(std::move(dialog), accept);
  co_await shown;
}

void CastDialog::on_show() {
  KitDialog::on_show();
  // A window being shown focuses its first control, the code field, whose sample code shows
  // only while it has no focus: the field takes the focus only when the user gives it.
  if (get_focus() == field_.get()) unset_focus();
}

void CastDialog::on_response(int response) {
  if (response == searchAgainResponse) {
    // A running search is left to finish; a second one is not started on top of it.
    if (!caster_.searching()) search();
  } else {
    closing();
  }
  KitDialog::on_response(response);
}

void CastDialog::closing() {
  // Both a response and the destructor come here, and only the first call does the work.
  if (closed_) return;
  closed_ = true;
  lifetime_.end();
  // The listeners go before the searches are stopped, so signals sent while stopping no longer
  // reach the dialog. The caster's connection is left alone: closing the dialog does not take the
  // picture off a TV.
  for (auto& c : listeners_) c.disconnect();
  listeners_.clear();
  caster_.stopSearching();
  if (fireTvs_) fireTvs_->dispose();
}

// ---- What the controls do.

void CastDialog::search() {
  runSearch().detach();
}

std::optional<std::string> CastDialog::error() const {
  // The message is stored and put into words on each call, so the text follows the language in use
  // at that moment.
  if (!error_) return std::nullopt;
  return error_->inCurrent();
}

std::optional<std::string> CastDialog::claimError() const {
  if (!claimError_) return std::nullopt;
  return claimError_->inCurrent();
}

Task<void> CastDialog::runSearch() {
  error_.reset();
  // Only the caster's search is awaited below. Fire TVs report through signal_changed as they are
  // found.
  if (fireTvs_) fireTvs_->start();
  auto alive = lifetime_.token();
  try {
    co_await caster_.search();
  } catch (const UserMessage& e) {
    if (!alive) co_return;
    error_ = e.message();
  }
  if (alive) rebuildSoon();
}

void CastDialog::connectTyped() {
  // Enter in the field and the Connect button both lead here, and the controls are greyed out only
  // at the next rebuild. Until then this flag is what stops a second claim.
  if (!canClaim() || claiming_) return;
  runConnect().detach();
}

Task<void> CastDialog::runConnect() {
  // Text that does not form a TV code ends here with a message, before any claim is made.
  std::optional<std::string> code = tvCodeOf(codeText(*field_));
  if (!code) {
    claimError_ = msg::tvCodeInvalid();
    rebuildSoon();
    co_return;
  }
  claiming_ = true;
  claimError_.reset();
  rebuildSoon();
  auto alive = lifetime_.token();
  std::optional<Message> result = co_await claimWith(inputs_.claim, *code, nullptr);
  if (!alive) co_return;
  claiming_ = false;
  claimError_ = result;
  // The field is insensitive during a claim and may have lost the focus. This has the next rebuild
  // give it back, so the code can be corrected at once.
  if (result) codeFocus_ = true;
  rebuildSoon();
}

void CastDialog::pick(const CastTarget& target) {
  if (!canClaim() || busy()) return;
  runPick(target).detach();
}

// The target is taken by value, because the rebuild requested below replaces the row whose closure
// holds the original.
Task<void> CastDialog::runPick(CastTarget target) {
  connecting_ = target;
  error_.reset();
  claimError_.reset();
  rebuildSoon();
  auto alive = lifetime_.token();
  // The caster outlives the dialog: a join that did not finish is undone even after it
  // closed.
  Caster& caster = caster_;
  // This flag, not claimWith's result, tells whether the join succeeded: claimWith also returns
  // none for a problem without text and for a dialog that has closed.
  auto joined = std::make_shared<bool>(false);
  std::optional<Message> failure;
  try {
    co_await caster.connect(target);
    Caster::Claim claim = inputs_.claim;
    Caster::Ticket ticket = inputs_.tvTicket;
    // A ticket join has no typed code, so the adapter ignores its argument and claimWith is given
    // an empty string.
    Caster::Claim join = [&caster, claim, ticket](std::string) {
      return caster.joinParty(claim, ticket);
    };
    auto done = [joined] { *joined = true; };
    // The dialog may have closed while the connection opened.
    if (alive) {
      failure = co_await claimWith(join, std::string(), done);
    } else {
      Task<std::optional<std::string>> joining = caster.joinParty(claim, ticket);
      std::optional<std::string> r = co_await joining;
      *joined = !r.has_value();
    }
  } catch (const UserMessage& e) {
    failure = e.message();
  } catch (const std::exception& e) {
    failure = msg::castCouldNotCast(e.what());
  }
  // Without a join the opened connection serves nothing and is closed. The line stands before the
  // lifetime check so that it also runs after the dialog has closed.
  if (!*joined) caster.disconnect();
  if (!alive) co_return;
  // A ticket join counts before the TV confirms it; its tag tells a later report apart.
  if (*joined && caster.code() && caster.code()->empty()) joinTag_ = caster.claimTag();
  connecting_.reset();
  error_ = failure;
  rebuildSoon();
}

void CastDialog::openFireTv(const FireTv& tv) {
  if (!canClaim() || !fireTvs_ || opening_ || claiming_) return;
  // Without the app there is nothing to launch, so the tap opens the instructions and changes no
  // state here.
  if (!tv.installed) {
    if (Gtk::Window* window = windowOf(*this)) FireTvGetDialog::run(*window).detach();
    return;
  }
  runOpen(tv).detach();
}

Task<void> CastDialog::runOpen(FireTv tv) {
  // deviceSection compares this copy's id with each row to find the one that gets the spinner and
  // the opening text.
  opening_ = tv;
  error_.reset();
  claimError_.reset();
  rebuildSoon();
  auto alive = lifetime_.token();
  std::optional<Message> failure;
  std::optional<std::string> code;
  try {
    Task<std::string> launching =
        fireTvs_->launch(tv, cast_dialog::launchLocale(L10n::currentLocale()));
    code = co_await launching;
  } catch (const FireTvLaunchFailed& e) {
    failure = cast_dialog::fireTvProblem(e.problem(), tv.name);
  } catch (const UserMessage& e) {
    failure = e.message();
  }
  if (!alive) co_return;
  // The launch yields just a screen code, which is then claimed exactly as a typed one. No
  // callback is passed, since there is no cast connection to undo.
  if (code) failure = co_await claimWith(inputs_.claim, *code, nullptr);
  // Checked a second time because the claim suspends too, and the dialog may close during either
  // wait.
  if (!alive) co_return;
  opening_.reset();
  error_ = failure;
  rebuildSoon();
}

// Runs a claim and gives the message to show, or none. The operation answers nothing for success,
// a problem text for failure, and an empty text for a failure that is to stay silent.
Task<std::optional<Message>> CastDialog::claimWith(Caster::Claim operation, std::string code,
                                                   std::function<void()> onClaimed) {
  auto alive = lifetime_.token();
  std::optional<std::string> result;
  std::optional<Message> raised;
  try {
    Task<std::optional<std::string>> claiming = operation(code);
    result = co_await claiming;
  } catch (const UserMessage& e) {
    // A plain-text message joins the returned problems, so claimProblem words both alike. Any
    // other message is already complete and is shown as it is.
    if (e.message().isText()) {
      result = e.message().plain();
    } else {
      raised = e.message();
    }
  } catch (...) {
    raised = msg::tvCouldNotAdd();
  }
  if (raised) co_return alive ? raised : std::nullopt;
  if (!result) {
    // The callback comes before the lifetime check: a join that completes after the dialog closed
    // must still be recorded, or runPick would disconnect the TV.
    if (onClaimed) onClaimed();
    if (alive) {
      claimed_ = std::min(claimed_ + 1, cast_dialog::maxClaimed);
      addingAnother_ = false;
      // Clearing the field signals a change; the flag keeps formatField out of it.
      formatting_ = true;
      field_->set_text("");
      formatting_ = false;
      rebuildSoon();
    }
    co_return std::nullopt;
  }
  if (result->empty() || !alive) co_return std::nullopt;
  co_return cast_dialog::claimProblem(*result);
}

void CastDialog::heardFromTv(const JsonValue& map) {
  // joinTag_ is set only after a ticket join, so reports are ignored when no such join is awaiting
  // its outcome.
  if (!joinTag_ || closed_) return;
  const JsonValue code = map["code"];
  if (map["t"].str() != "screen" || !code.isString() || !isScreenCode(code.str())) return;
  // A screen message with another id belongs to a different TV or an earlier join and says nothing
  // about this one.
  if (map["id"].str() != *joinTag_) return;
  // The TV shows a fresh code for the join: it did not get into the room.
  joinTag_.reset();
  // Takes back the TV that claimWith counted. Since the tag is already cleared, a repeated report
  // cannot subtract again, and the count stays at zero or above.
  claimed_ = std::max(claimed_ - 1, 0);
  error_ = msg::tvCouldNotAdd();
  rebuildSoon();
}

void CastDialog::onTvs() {
  const int count = inputs_.tvs ? static_cast<int>(inputs_.tvs().size()) : 0;
  if (shownNow()) claimed_ = cast_dialog::claimedAfter(claimed_, tvCount_, count);
  // Stored even when claimed_ was not adjusted, so that the next change is measured from the
  // latest count and not from an old one.
  tvCount_ = count;
  rebuildSoon();
}

void CastDialog::addAnother() {
  addingAnother_ = true;
  claimError_.reset();
  // The field is out of the window while the connected section shows. This makes the rebuild focus
  // it as soon as it is back.
  codeFocus_ = true;
  rebuildSoon();
}

void CastDialog::chooseView(const std::string& view) {
  // Choosing the current view again neither calls onView nor rebuilds.
  if (view == view_) return;
  view_ = view;
  if (inputs_.onView) inputs_.onView(view);
  rebuildSoon();
}

void CastDialog::setAnswers(bool on) {
  if (on == answers_) return;
  // No rebuild is needed, because the switch already shows its new state and nothing else in the
  // dialog depends on it.
  answers_ = on;
  if (inputs_.onAnswers) inputs_.onAnswers(on);
}

void CastDialog::formatField() {
  if (formatting_) return;
  const std::string text = codeText(*field_);
  const std::string shown = formatTvCode(text);
  if (shown != text) {
    // set_text signals a change itself, which would call this method again from within; the flag
    // makes that inner call return at once.
    formatting_ = true;
    field_->set_text(shown);
    formatting_ = false;
  }
  // A position of -1 is the end of the text, so the caret lands after the last character even when
  // formatting lengthened the code.
  field_->set_position(-1);
  // The shown error was about the previous text, so the first edit removes it.
  if (claimError_) {
    claimError_.reset();
    rebuildSoon();
  }
}

// ---- Building what the dialog shows.

void CastDialog::rebuildSoon() {
  // While one rebuild is pending further requests add nothing: a pick that resets two errors and
  // sets connecting_ is drawn once. After closing none is scheduled.
  if (closed_ || pending_.connected()) return;
  // Never inside the handler of a control that the rebuild replaces.
  pending_ = Glib::signal_idle().connect([this] {
    rebuild();
    return false;
  });
}

void CastDialog::rebuild() {
  // This build already covers whatever a pending one was asked for.
  pending_.disconnect();
  const auto& m = L10n::current();
  // Read before the field is taken out, because removing a focused widget can send a focus-out
  // event that clears codeFocus_.
  const bool hadFocus = codeFocus_;
  // The field leaves its row first; otherwise dropChildren would take it down with the old
  // widgets.
  if (Gtk::Container* parent = field_->get_parent()) parent->remove(*field_);
  Gtk::Box& column = content();
  dropChildren(column);

  if (icon_) {
    if (auto pixbuf =
            glyphPixbuf(claimed_ >= 1 ? "cast_connected" : "cast", 34, themeColors().secondary))
      icon_->set(pixbuf);
  }
  const int width = contentWidth();
  column.pack_start(*heading(m.castAnyTvHeading(), true), false, false);
  column.pack_start(*browserSection(width), false, false);
  if (canClaim()) column.pack_start(*deviceSection(), false, false);
  if (error_) {
    auto* line = wrappedLabel(error_->inCurrent(), width);
    line->set_name("tv-error");
    line->set_margin_top(12);
    TextStyles::error(*line);
    column.pack_start(*line, false, false);
  }
  column.show_all();

  if (searchAgain_) searchAgain_->set_sensitive(!caster_.searching());
  const bool done = claimed_ >= 1;
  // Once a TV is connected there is nothing left to cancel, so the same button reads Done and
  // becomes the filled, suggested one. The classes are swapped both ways, since the count can fall
  // back to zero.
  close_->set_label(done ? m.commonDone() : m.commonCancel());
  auto style = close_->get_style_context();
  style->remove_class(done ? "quillet-text-button" : "quillet-filled-button");
  style->add_class(done ? "quillet-filled-button" : "quillet-text-button");
  if (done) {
    style->add_class("suggested-action");
  } else {
    style->remove_class("suggested-action");
  }
  field_->set_sensitive(!claiming_);
  // Back where it was, caret and all: a rebuild while the user types (a device found, an
  // error cleared) must not select the code, or the next key would replace it.
  if (hadFocus && field_->get_parent() && field_->get_sensitive()) {
    const int caret = field_->get_position();
    field_->grab_focus_without_selecting();
    field_->set_position(caret);
  }
}

Gtk::Widget* CastDialog::browserSection(int width) {
  const auto& m = L10n::current();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  // The section has three forms: a notice for someone who may not connect TVs, the connected TVs,
  // or the code entry. Asking for another TV brings the entry back although some are connected.
  if (!canClaim()) {
    auto* line = wrappedLabel(m.homeTvHostOnly(), width);
    line->set_name("tv-host-only");
    box->pack_start(*line, false, false);
    return box;
  }
  if (claimed_ > 0 && !addingAnother_) {
    box->pack_start(*showingSection(), false, false);
    return box;
  }
  box->pack_start(*wrappedLabel(m.castClaimLine(), width), false, false);
  box->pack_start(*codeRow(width), false, false);
  if (claimError_) {
    auto* line = wrappedLabel(claimError_->inCurrent(), width);
    line->set_name("tv-claim-error");
    TextStyles::error(*line);
    box->pack_start(*line, false, false);
  }
  auto* silk = wrappedLabel(m.castClaimSilk(), width);
  TextStyles::caption(*silk);
  box->pack_start(*silk, false, false);
  return box;
}

Gtk::Widget* CastDialog::codeRow(int width) {
  const auto& m = L10n::current();
  // From 340 pixels the button stands beside the field; at 339 it goes below it.
  const bool sideBySide = width >= 340;
  auto* row = Gtk::make_managed<Gtk::Box>(
      sideBySide ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL, 8);
  // This is the one place where the field gets a parent. In the other forms of the section it has
  // none, which is why rebuild and the destructor test for it.
  row->pack_start(*field_, true, true);
  auto* connect = Gtk::make_managed<Gtk::Button>();
  connect->set_name("tv-connect");
  addClass(*connect, "quillet-filled-button");
  addClass(*connect, "suggested-action");
  // The height equals the 48 pixel minimum that the style sheet gives the code field, so the two
  // line up.
  connect->set_size_request(-1, 48);
  if (claiming_) {
    connect->add(*Gtk::make_managed<Spinner>(20));
  } else {
    connect->add(*Gtk::make_managed<ButtonLabel>(m.castConnect()));
  }
  // A Fire TV being opened ends in a claim of its own, so typing a code waits until that is over.
  connect->set_sensitive(!claiming_ && !opening_);
  connect->signal_clicked().connect([this] { connectTyped(); });
  row->pack_start(*connect, false, false);
  return row;
}

Gtk::Widget* CastDialog::showingSection() {
  const auto& m = L10n::current();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  line->set_name("tv-connected");
  line->pack_start(*themedIcon("check_circle-fill", 22, themeColors().primary), false, false);
  auto* text = wrappedLabel(
      inputs_.forParty ? m.castClaimShowingParty(claimed_) : m.castClaimShowing(claimed_),
      contentWidth() - 32);
  line->pack_start(*text, true, true);
  box->pack_start(*line, false, false);
  if (Gtk::Widget* rows = tvRows()) box->pack_start(*rows, false, false);
  auto* another = Gtk::make_managed<Gtk::Button>();
  another->set_name("tv-add-another");
  addClass(*another, "quillet-text-button");
  another->set_relief(Gtk::RELIEF_NONE);
  another->set_halign(Gtk::ALIGN_START);
  auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  inside->pack_start(*themedIcon(icons::add, 20, themeColors().primary), false, false);
  inside->pack_start(*Gtk::make_managed<Gtk::Label>(m.castClaimAnother()), false, false);
  another->add(*inside);
  another->signal_clicked().connect([this] { addAnother(); });
  box->pack_start(*another, false, false);
  box->pack_start(*viewPicker(), false, false);
  return box;
}

Gtk::Widget* CastDialog::tvRows() {
  // Null stands for no list: the opener gave no way to read or remove TVs, or none is connected.
  // showingSection then packs nothing.
  if (!inputs_.tvs || !inputs_.removeTv) return nullptr;
  const std::vector<std::string> ids = inputs_.tvs();
  if (ids.empty()) return nullptr;
  const auto& m = L10n::current();
  std::vector<Gtk::Widget*> rows;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The click handler keeps its own copy, because the list of ids is gone once this method
    // returns.
    const std::string id = ids[i];
    auto* remove = Gtk::make_managed<Gtk::Button>(m.castRemoveTv());
    remove->set_name("tv-remove-" + id);
    addClass(*remove, "quillet-text-button");
    remove->set_relief(Gtk::RELIEF_NONE);
    remove->set_size_request(48, 48);
    remove->set_valign(Gtk::ALIGN_CENTER);
    remove->signal_clicked().connect([this, id] {
      if (Gtk::Window* window = windowOf(*this)) inputs_.removeTv(*window, id);
    });
    ListRow::Options o;
    o.leading = Gtk::make_managed<IconTile>("tv", TileTone::normal);
    // A lone TV is not numbered. With two, the titles carry 1 and 2, in the order the list gives
    // them.
    o.title = ids.size() == 1 ? m.peopleTv() : m.peopleTvNumbered(static_cast<long long>(i + 1));
    o.subtitle = view_ == "party" ? m.castParty() : m.castMirror();
    o.trailing = remove;
    auto* row = Gtk::make_managed<ListRow>(o);
    row->set_name("tv-row-" + id);
    rows.push_back(row);
  }
  return Gtk::make_managed<RowsCard>(rows, 68);
}

Gtk::Widget* CastDialog::deviceSection() {
  const auto& m = L10n::current();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  const std::vector<FireTv> fireTvs = fireTvs_ ? fireTvs_->tvs() : std::vector<FireTv>{};
  box->pack_start(
      *heading(fireTvs.empty() ? m.castChromecastHeading() : m.castDevicesHeading(), false), false,
      false);
  // showingSection has the picker once a TV is connected, so the two sections never show it
  // together.
  if (claimed_ == 0) box->pack_start(*viewPicker(), false, false);

  const std::vector<CastTarget>& targets = caster_.targets();
  // The status card appears only when both lists are empty. As soon as one device is known its row
  // is shown, even while the search goes on.
  if (targets.empty() && fireTvs.empty()) {
    StatusCard::Options o;
    if (caster_.searching()) {
      o.busy = true;
      o.title = m.castLooking();
      o.body = m.castLookingLine();
    } else {
      o.icon = "tv_off";
      o.title = m.castNoneFound();
      o.body = m.castNoneFoundLine();
    }
    auto* status = Gtk::make_managed<StatusCard>(o);
    status->set_name(caster_.searching() ? "tv-looking" : "tv-none-found");
    box->pack_start(*status, false, false);
    return box;
  }
  std::vector<Gtk::Widget*> rows;
  // During a connection the rows are disabled together, so a second device cannot be picked
  // meanwhile.
  const bool idle = !busy();
  for (const CastTarget& target : targets) {
    ListRow::Options o;
    o.leading = Gtk::make_managed<IconTile>("tv", TileTone::normal);
    o.title = target.name;
    if (!target.subtitle.empty()) o.subtitle = target.subtitle;
    if (connecting_ && connecting_->id == target.id) {
      o.trailing = Gtk::make_managed<Spinner>(20);
    } else {
      o.trailing = Gtk::make_managed<RowChevron>();
    }
    o.enabled = idle;
    // The closure holds a copy, since the caster's list can change between drawing the row and the
    // tap.
    o.onTap = [this, target] { pick(target); };
    auto* row = Gtk::make_managed<ListRow>(o);
    row->set_name("tv-cast-" + target.id);
    rows.push_back(row);
  }
  for (const FireTv& tv : fireTvs) {
    const bool opening = opening_ && opening_->id == tv.id;
    ListRow::Options o;
    o.leading = Gtk::make_managed<IconTile>("cast_connected",
                                            tv.installed ? TileTone::normal : TileTone::muted);
    o.title = tv.name;
    o.subtitle = opening ? m.castFireTvOpening()
                         : (tv.installed ? std::string("Fire TV") : m.castFireTvRow());
    if (opening) {
      o.trailing = Gtk::make_managed<Spinner>(20);
    } else {
      o.trailing = Gtk::make_managed<RowChevron>();
    }
    // The row being opened stays enabled, so its spinner and text are not greyed out. A tap on it
    // does nothing, because openFireTv returns while opening_ is set.
    o.enabled = idle || opening;
    o.onTap = [this, tv] { openFireTv(tv); };
    auto* row = Gtk::make_managed<ListRow>(o);
    row->set_name("firetv-" + tv.id);
    rows.push_back(row);
  }
  box->pack_start(*Gtk::make_managed<RowsCard>(rows, 68), false, false);
  return box;
}

Gtk::Widget* CastDialog::viewPicker() {
  const auto& m = L10n::current();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  box->set_margin_top(4);
  auto* segments = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  addClass(*segments, "linked");
  addClass(*segments, "quillet-segments");
  addClass(*segments, "tv-view-picker");
  segments->set_halign(Gtk::ALIGN_START);
  Gtk::RadioButton::Group group;
  auto segment = [&](const std::string& value, std::string_view icon, const std::string& label) {
    // Sharing one group makes the two choices exclusive: turning one on turns the other off.
    auto* b = Gtk::make_managed<Gtk::RadioButton>(group);
    // Without the mode the radio button is drawn as an ordinary button, with no round indicator.
    b->set_mode(false);
    b->set_name("tv-view-" + value);
    auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    inside->pack_start(*themedIcon(icon, 18, themeColors().onSurface), false, false);
    inside->pack_start(*Gtk::make_managed<Gtk::Label>(label), false, false);
    b->add(*inside);
    // Set before the handler is connected, so building the picker does not count as a choice.
    b->set_active(view_ == value);
    b->signal_toggled().connect([this, b, value] {
      // One change toggles two buttons, and only the one turned on reports. With "party" stored,
      // building its button turns "mirror" off, and this test ignores that signal.
      if (b->get_active()) chooseView(value);
    });
    segments->pack_start(*b, false, false);
  };
  segment("mirror", "screen_share", m.castMirror());
  segment("party", "group-fill", m.castParty());
  box->pack_start(*segments, false, false);
  auto* line =
      wrappedLabel(view_ == "party" ? m.castPartyLine() : m.castMirrorLine(), contentWidth());
  TextStyles::caption(*line);
  box->pack_start(*line, false, false);
  // The answers switch applies to the mirrored view alone, so the party view leaves it out.
  // chooseView rebuilds, which adds or removes it.
  if (view_ != "party") {
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    toggle->set_name("tv-answers");
    toggle->set_active(answers_);
    toggle->set_valign(Gtk::ALIGN_CENTER);
    toggle->property_active().signal_changed().connect(
        [this, toggle] { setAnswers(toggle->get_active()); });
    ListRow::Options o;
    o.title = m.castAnswers();
    o.subtitle = m.castAnswersSubtitle();
    o.trailing = toggle;
    box->pack_start(*Gtk::make_managed<ListRow>(o), false, false);
  }
  return box;
}

CastOpeners& castOpeners() {
  // There is a single instance, returned by reference: a caller that replaces a function here
  // changes what later dialogs open.
  static CastOpeners openers{[]() -> Caster& { return Caster::shared(); },
                             [] { return std::unique_ptr<FireTvSource>(FireTvSearch::create()); }};
  return openers;
}

CastDialog::Inputs castInputsThrough(std::shared_ptr<TvPartyHost> host, const Settings& settings,
                                     bool forParty) {
  CastDialog::Inputs in;
  in.caster = &castOpeners().caster();
  // The claim gets a copy of the host pointer, and the ticket below takes the original by move.
  // Swapping the two lines would leave the claim without a host.
  in.claim = cast_dialog::claimThrough(host);
  in.tvTicket = cast_dialog::ticketThrough(std::move(host));
  in.forParty = forParty;
  in.view = settings.castView;
  in.answers = settings.tvAnswers;
  in.streamerMode = settings.streamerMode;
  // The list of TVs, its change signal, the removal and the view and answer callbacks stay unset
  // here. The dialog tests each one before using it.
  in.fireTvSearch = castOpeners().fireTvSearch;
  return in;
}

// ---- The Fire TV dialog.

namespace {

Gtk::Widget* fireTvTile() {
  auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  addClass(*tile, "firetv-tile");
  tile->set_size_request(72, 72);
  tile->set_halign(Gtk::ALIGN_CENTER);
  auto* icon = themedIcon("cast_connected", 40, Gdk::RGBA("#FFFFFF"));
  icon->set_valign(Gtk::ALIGN_CENTER);
  icon->set_halign(Gtk::ALIGN_CENTER);
  tile->pack_start(*icon, true, true);
  return tile;
}

// The text of a step, with the TV page's address in bold and the primary colour.
Gtk::Label* stepText(const std::string& text, int width) {
  auto* label = wrappedLabel(text, width);
  const std::string address = std::string(l10n::kSiteHost) + "/tv";
  const std::size_t at = text.find(address);
  // A translation that does not contain the address keeps the plain text set above.
  if (at != std::string::npos) {
    const std::string colour = hexOf(themeColors().primary);
    // Each piece is escaped by itself, so characters such as "&" in a translation cannot break the
    // markup.
    label->set_markup(Glib::Markup::escape_text(text.substr(0, at)) + "<b><span foreground=\"" +
                      colour + "\">" + Glib::Markup::escape_text(address) + "</span></b>" +
                      Glib::Markup::escape_text(text.substr(at + address.size())));
  }
  return label;
}

// Text that grows with the user's text scaling at most 1.2 times.
void capScale(Gtk::Widget& w, double size) {
  Pango::AttrList attributes;
  const double scale = std::min(platformTextScale(), 1.2);
  // An absolute size is not enlarged by the text scaling again, so the capped factor is applied by
  // hand. Size 13 at a scale of 1.5 becomes 13 * 1.2 = 15.6 pixels, or 15974 Pango units.
  Pango::Attribute a =
      Pango::Attribute::create_attr_size_absolute(static_cast<int>(size * scale * PANGO_SCALE));
  attributes.insert(a);
  if (auto* label = dynamic_cast<Gtk::Label*>(&w)) label->set_attributes(attributes);
}

}  // namespace

FireTvGetDialog::FireTvGetDialog(Gtk::Window& parent)
    : KitDialog(parent, [] {
        KitDialog::Options o;
        o.width = 460;
        o.picture = fireTvTile();
        return o;
      }()) {
  installCastStyle();
  set_name("firetv-get");
  const auto& m = L10n::current();
  // The title is drawn in the content, under the tile; the window carries it too, for the
  // window list and screen readers.
  set_title(m.castFireTvPlayTitle());
  const int width = contentWidth();
  Gtk::Box& column = content();
  column.set_spacing(10);
  auto* title = wrappedLabel(m.castFireTvPlayTitle(), width);
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_xalign(0.5);
  addClass(*title, "firetv-title");
  column.pack_start(*title, false, false);
  auto* pitch = wrappedLabel(m.castFireTvPlayPitch(), width);
  pitch->set_justify(Gtk::JUSTIFY_CENTER);
  pitch->set_xalign(0.5);
  column.pack_start(*pitch, false, false);

  auto* badge = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  badge->set_name("firetv-soon");
  addClass(*badge, "firetv-soon");
  badge->set_halign(Gtk::ALIGN_CENTER);
  badge->pack_start(*themedIcon("star_shine", 18, themeColors().onSecondaryContainer), false,
                    false);
  auto* soon = Gtk::make_managed<Gtk::Label>(m.castFireTvSoonBadge());
  soon->set_line_wrap(true);
  soon->set_max_width_chars(1);
  // The one-character natural width would leave this centred label as a narrow column, so it
  // requests a width. A content width of 360 gives 300; from 380 up it stays at 320.
  soon->set_size_request(std::min(width - 60, 320), -1);
  capScale(*soon, 13);
  badge->pack_start(*soon, false, false);
  column.pack_start(*badge, false, false);

  auto* today = wrappedLabel(m.castFireTvToday(), width);
  today->set_margin_top(8);
  addClass(*today, "quillet-dialog-body");
  column.pack_start(*today, false, false);
  const std::string steps[] = {m.castFireTvStepSilk(), m.castFireTvStepAddress(),
                               m.castFireTvStepCode()};
  for (int i = 0; i < 3; ++i) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* number = Gtk::make_managed<Gtk::Label>(std::to_string(i + 1));
    addClass(*number, "firetv-step-number");
    number->set_size_request(36, 36);
    number->set_valign(Gtk::ALIGN_CENTER);
    capScale(*number, 15);
    row->pack_start(*number, false, false);
    // The 48 pixels are the 36 of the number plus the 12 of spacing in the row.
    auto* text = stepText(steps[i], width - 48);
    text->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*text, true, true);
    column.pack_start(*row, false, false);
  }
  column.show_all();
  auto& gotIt = addAction(m.castFireTvGotIt(), Gtk::RESPONSE_OK, true);
  gotIt.set_name("firetv-got-it");
}

Task<void> FireTvGetDialog::run(Gtk::Window& parent) {
  // The response is not used, because every way of closing this dialog means the same.
  Task<int> shown = runDialog(std::make_unique<FireTvGetDialog>(parent));
  co_await shown;
}

}  // namespace quillet
