// Real key presses of the X server (sent with xdotool) through GTK to the keymap.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "game/keys/key_event.hpp"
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

TEST(KeymapInputTest, RealKeyPressesReachTheKeymapAsLogicalKeys) {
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
  Keymap keymap;
  std::vector<Seen> seen;
  std::vector<KeyAction> ran;
  KeymapInput input(window, {[&]() -> const Keymap& { return keymap; },
                             [&](KeyAction action, const KeyChord&) {
                               ran.push_back(action);
                               return true;
                             },
                             [&](const KeyChord& chord, bool repeat) {
                               seen.push_back({chord.id(), repeat});
                             }});
  ASSERT_TRUE(waitFor([&] { return mapped; }));
  auto xid = gdk_x11_window_get_xid(window.get_window()->gobj());
  ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(xid)));
  ASSERT_TRUE(waitFor([&] { return window.has_toplevel_focus(); }));

  struct Case {
    const char* keys;  // xdotool's arguments
    std::vector<Seen> seen;
    std::vector<KeyAction> ran;
  };
  using A = KeyAction;
  for (const Case& c : {
           Case{"key ctrl+shift+z",
                {{"Ctrl", false}, {"Shift", false}, {"Ctrl+Shift+Z", false}},
                {A::redo}},
           Case{"key question", {{"Shift", false}, {"Shift+Slash", false}}, {A::showHelp}},
           Case{"key KP_Enter", {{"Enter", false}}, {A::clueNext}},
           Case{"key ISO_Left_Tab", {{"Shift", false}, {"Shift+Tab", false}}, {A::cluePrev}},
           Case{"key apostrophe", {{"Quote", false}}, {}},
           Case{"key quotedbl", {{"Shift", false}, {"Shift+Quote", false}}, {}},
           Case{"key super+y", {{"Meta", false}, {"Meta+Y", false}}, {A::redo}},
           Case{"key shift+a", {{"Shift", false}, {"Shift+A", false}}, {}},
           Case{"key F11", {{"F11", false}}, {A::fullScreen}},
       }) {
    seen.clear();
    ran.clear();
    // F12, bound to nothing, comes after everything the keys caused.
    ASSERT_TRUE(xdotool(std::string(c.keys) + " key F12"));
    ASSERT_TRUE(waitFor([&] { return !seen.empty() && seen.back().chord == "F12"; })) << c.keys;
    seen.pop_back();
    EXPECT_EQ(seen, c.seen) << c.keys;
    EXPECT_EQ(ran, c.ran) << c.keys;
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
}

TEST(KeymapInputTest, ABareModifierActsWhenReleasedAlone) {
  Gtk::Window window;
  window.show_all();
  Keymap keymap(KeyPreset::nyt);  // Alt on its own toggles pencil
  std::vector<KeyAction> ran;
  KeymapInput input(window, {[&]() -> const Keymap& { return keymap; },
                             [&](KeyAction action, const KeyChord&) {
                               ran.push_back(action);
                               return true;
                             },
                             {}});
  ASSERT_TRUE(waitFor([&] { return window.get_mapped(); }));
  test::sendKey(window, GDK_KEY_Alt_L, true, 64);
  test::sendKey(window, GDK_KEY_Alt_L, false, 64);
  EXPECT_EQ(ran, std::vector<KeyAction>{KeyAction::pencilToggle});
  // Alt held for another key is only that key's modifier.
  ran.clear();
  test::sendKey(window, GDK_KEY_Alt_L, true, 64);
  test::sendKey(window, GDK_KEY_s, true, 39);
  test::sendKey(window, GDK_KEY_s, false, 39);
  test::sendKey(window, GDK_KEY_Alt_L, false, 64);
  EXPECT_TRUE(ran.empty());

  // The right-hand Alt and Super keys fold into Alt and Meta.
  ran.clear();
  test::sendKey(window, GDK_KEY_Alt_R, true, 108);
  test::sendKey(window, GDK_KEY_Alt_R, false, 108);
  EXPECT_EQ(ran, std::vector<KeyAction>{KeyAction::pencilToggle});
  keymap.bind(KeyAction::toggleTimer, KeyChord{.key = keys::meta});
  ran.clear();
  test::sendKey(window, GDK_KEY_Super_R, true, 134);
  test::sendKey(window, GDK_KEY_Super_R, false, 134);
  EXPECT_EQ(ran, std::vector<KeyAction>{KeyAction::toggleTimer});
  ran.clear();

  // Puzzmo holds pencil with Shift: held, not tapped.
  keymap = Keymap(KeyPreset::puzzmo);
  test::sendKey(window, GDK_KEY_Shift_R, true, 62);
  EXPECT_TRUE(input.pencilHeld());
  test::sendKey(window, GDK_KEY_Shift_R, false, 62);
  EXPECT_FALSE(input.pencilHeld());
  EXPECT_TRUE(ran.empty());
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
        Case{GDK_KEY_Super_L, keys::metaLeft}, Case{GDK_KEY_Control_R, keys::controlRight},
        Case{GDK_KEY_F12, keys::f1 + 11}, Case{GDK_KEY_KP_3, 0x200000233},
        Case{GDK_KEY_KP_Add, 0x20000022b}, Case{GDK_KEY_BackSpace, keys::backspace}}) {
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
