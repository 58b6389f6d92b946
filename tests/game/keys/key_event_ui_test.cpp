// Real key presses of the X server (sent with xdotool) through GTK to logical key events
// and on to the key dispatcher, and GDK key values as logical keys.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "game/keys/key_event.hpp"
#include "shell/hardware_keyboard.hpp"
#include "support/ui_test_util.hpp"

// From gdkx.h, whose Xlib macros clash with gtest's names.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace quillet {
namespace {

using test::waitFor;

bool xdotool(const std::string& args) {
  return std::system(("xdotool " + args).c_str()) == 0;
}

struct Seen {
  std::string chord;
  bool repeat;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.chord << (s.repeat ? " (repeat)" : "");
}

TEST(KeyEventTest, RealKeyPressesReachTheDispatcherAsLogicalKeys) {
  std::string display = G_OBJECT_TYPE_NAME(gdk_display_get_default());
  if (display != "GdkX11Display" || std::system("command -v xdotool >/dev/null")) {
    GTEST_SKIP() << "needs an X server and xdotool";
  }
  Gtk::Window window;
  window.set_default_size(300, 200);
  bool mapped = false;  // by the X server, not only by GTK
  window.signal_map_event().connect([&](GdkEventAny*) {
    mapped = true;
    return false;
  });
  window.show_all();
  // The window's keys as the solving screen takes them: each event in logical terms to
  // the dispatcher.
  Keymap keymap;
  KeyDispatch dispatch;
  std::vector<Seen> seen;
  std::vector<KeyAction> ran;
  std::vector<std::string> typed;
  WindowKeyHandler keys(window, [&](const HardwareKeyboard::KeyEvent& event) {
    KeyPress press = keyPressOf(event);
    if (press.phase != KeyPhase::up) {
      seen.push_back({chordOf(press).id(), press.phase == KeyPhase::repeat});
    }
    KeyAnswer answer = dispatch.key(press, keymap);
    if (answer.action) ran.push_back(*answer.action);
    if (answer.game) {
      if (auto* letters = std::get_if<TypedLetters>(&*answer.game)) typed.push_back(letters->text);
    }
    return answer.taken;
  });
  ASSERT_TRUE(waitFor([&] { return mapped; }));
  auto xid = gdk_x11_window_get_xid(window.get_window()->gobj());
  ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(xid)));
  ASSERT_TRUE(waitFor([&] { return window.has_toplevel_focus(); }));

  struct Case {
    const char* keys;  // xdotool's arguments
    std::vector<Seen> seen;
    std::vector<KeyAction> ran;
    std::vector<std::string> typed;
  };
  using A = KeyAction;
  for (const Case& c : {
           Case{"key ctrl+shift+z",
                {{"Ctrl", false}, {"Shift", false}, {"Ctrl+Shift+Z", false}},
                {A::redo},
                {}},
           Case{"key question", {{"Shift", false}, {"Shift+Slash", false}}, {A::showHelp}, {}},
           Case{"key KP_Enter", {{"Enter", false}}, {A::clueNext}, {}},
           Case{"key ISO_Left_Tab", {{"Shift", false}, {"Shift+Tab", false}}, {A::cluePrev}, {}},
           Case{"key apostrophe", {{"Quote", false}}, {}, {}},
           Case{"key quotedbl", {{"Shift", false}, {"Shift+Quote", false}}, {}, {}},
           Case{"key super+y", {{"Meta", false}, {"Meta+Y", false}}, {A::redo}, {}},
           Case{"key shift+a", {{"Shift", false}, {"Shift+A", false}}, {}, {"A"}},
           Case{"key F11", {{"F11", false}}, {A::fullScreen}, {}},
       }) {
    seen.clear();
    ran.clear();
    typed.clear();
    // F12, bound to nothing, comes after everything the keys caused.
    ASSERT_TRUE(xdotool(std::string(c.keys) + " key F12"));
    ASSERT_TRUE(waitFor([&] { return !seen.empty() && seen.back().chord == "F12"; })) << c.keys;
    seen.pop_back();
    EXPECT_EQ(seen, c.seen) << c.keys;
    EXPECT_EQ(ran, c.ran) << c.keys;
    EXPECT_EQ(typed, c.typed) << c.keys;
  }

  // A key held down: the X server repeats it (after its delay), and the repeats are told
  // from the press.
  for (auto [key, action, repeats] :
       {std::tuple{"Left", A::moveLeft, true}, std::tuple{"Insert", A::rebusBegin, false}}) {
    seen.clear();
    ran.clear();
    ASSERT_TRUE(xdotool(std::string("keydown ") + key));
    EXPECT_TRUE(waitFor([&] { return seen.size() >= 3; })) << key;
    ASSERT_TRUE(xdotool(std::string("keyup ") + key + " key F12"));
    ASSERT_TRUE(waitFor([&] { return !seen.empty() && seen.back().chord == "F12"; })) << key;
    seen.pop_back();
    ASSERT_GE(seen.size(), 3u) << key;
    EXPECT_EQ(seen[0], (Seen{key, false}));
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], (Seen{key, true}));
    // An action that does not repeat runs once however long its key is held.
    EXPECT_EQ(ran.size(), repeats ? seen.size() : 1u) << key;
    EXPECT_EQ(ran.front(), action);
  }

  // A modifier pressed and released alone, the left or the right one, acts on release;
  // held for another key it is only that key's modifier.
  keymap = Keymap(KeyPreset::nyt);  // Alt on its own toggles pencil
  for (const char* keys : {"key Alt_L", "key Alt_R", "key alt+s"}) {
    ran.clear();
    seen.clear();
    ASSERT_TRUE(xdotool(std::string(keys) + " key F12"));
    ASSERT_TRUE(waitFor([&] { return !seen.empty() && seen.back().chord == "F12"; })) << keys;
    EXPECT_EQ(ran, std::string_view(keys) == "key alt+s" ? std::vector<KeyAction>{}
                                                         : std::vector<KeyAction>{A::pencilToggle})
        << keys;
  }
}

TEST(KeyEventTest, KeyValuesAsLogicalKeys) {
  struct Case {
    guint keyval;
    LogicalKey key;
  };
  for (Case c :
       {Case{GDK_KEY_A, 'a'}, Case{GDK_KEY_a, 'a'}, Case{GDK_KEY_eacute, 0xe9},
        Case{GDK_KEY_Eacute, 0xe9}, Case{GDK_KEY_apostrophe, 0x27}, Case{GDK_KEY_quotedbl, 0x22},
        Case{GDK_KEY_space, keys::space}, Case{GDK_KEY_Return, keys::enter},
        Case{GDK_KEY_KP_Enter, keys::numpadEnter}, Case{GDK_KEY_ISO_Left_Tab, keys::tab},
        Case{GDK_KEY_Super_L, keys::metaLeft}, Case{GDK_KEY_Super_R, keys::metaRight},
        Case{GDK_KEY_Control_R, keys::controlRight}, Case{GDK_KEY_Alt_R, keys::altRight},
        Case{GDK_KEY_Shift_R, keys::shiftRight}, Case{GDK_KEY_F12, keys::f1 + 11},
        Case{GDK_KEY_KP_3, 0x200000233}, Case{GDK_KEY_KP_Add, 0x20000022b},
        Case{GDK_KEY_BackSpace, keys::backspace}}) {
    EXPECT_EQ(logicalKeyOf(c.keyval), c.key) << gdk_keyval_name(c.keyval);
  }
  // Super counts as Meta; Alt stays Alt even where X puts Meta beside it.
  auto p = keyPressOf(GDK_KEY_z, 0, 0, static_cast<GdkModifierType>(GDK_MOD4_MASK));
  EXPECT_TRUE(p.meta);
  p = keyPressOf(GDK_KEY_z, 0, 0, static_cast<GdkModifierType>(GDK_MOD1_MASK | GDK_META_MASK));
  EXPECT_TRUE(p.alt);
  EXPECT_FALSE(p.meta);
}

}  // namespace
}  // namespace quillet
