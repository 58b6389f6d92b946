/*
 * Tests the GTK side of the program: the window that my_application_build_window makes, the method
 * channel that switches it to full screen, and the setting that keeps GL probing off during the
 * start. The window tests share the application already registered in the process and destroy
 * their windows after each test, because the channel's handler lasts only as long as its window.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "my_application.hpp"
#include "platform/method_channel.hpp"
#include "shell/full_screen_io.hpp"
#include "support/scoped_env.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

bool fullScreen(GtkWindow* window) {
  return gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window))) &
         GDK_WINDOW_STATE_FULLSCREEN;
}

// Windows are built for the test program's own (registered) application: a second
// application cannot register in the same process.
struct RunnerFixture : ::testing::Test {
  GtkApplication* app = GTK_APPLICATION(g_application_get_default());
  void TearDown() override {
    // The list is fetched again on each pass, because destroying a window takes it out of the
    // application's list and a saved link could point to freed memory.
    for (GList* w = gtk_application_get_windows(app); w; w = gtk_application_get_windows(app)) {
      gtk_widget_destroy(GTK_WIDGET(w->data));
    }
    test::drain();
  }
};

TEST(HeaderBarRuleTest, GnomeShellAndNonX11GetAHeaderBar) {
  // The first argument says whether the screen is X11, the second names the window manager. Off
  // X11 the name does not matter; on X11 only the exact name "GNOME Shell" gives a header bar, so
  // "GNOME" and a missing name do not.
  EXPECT_TRUE(my_application_use_header_bar_for(FALSE, nullptr));
  EXPECT_TRUE(my_application_use_header_bar_for(TRUE, "GNOME Shell"));
  EXPECT_FALSE(my_application_use_header_bar_for(TRUE, "Openbox"));
  EXPECT_FALSE(my_application_use_header_bar_for(TRUE, "GNOME"));
  EXPECT_FALSE(my_application_use_header_bar_for(TRUE, nullptr));
}

TEST_F(RunnerFixture, TheWindowIsTitledSizedAndNotShownYet) {
  GtkWindow* window = my_application_build_window(app);
  GtkWidget* titlebar = gtk_window_get_titlebar(window);
  // Which branch runs depends on the desktop the tests run on. The title is in the header bar in
  // one case and on the window itself in the other.
  if (my_application_use_header_bar(gtk_window_get_screen(window))) {
    ASSERT_TRUE(GTK_IS_HEADER_BAR(titlebar));
    EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(titlebar)), "QUILLET");
    EXPECT_TRUE(gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(titlebar)));
  } else {
    EXPECT_EQ(titlebar, nullptr);
    EXPECT_STREQ(gtk_window_get_title(window), "QUILLET");
  }
  int w = 0, h = 0;
  gtk_window_get_default_size(window, &w, &h);
  EXPECT_EQ(w, 1360);
  EXPECT_EQ(h, 920);
  gtk_widget_get_size_request(GTK_WIDGET(window), &w, &h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 560);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
}

TEST_F(RunnerFixture, TheWindowIconComesFromTheAssets) {
  GtkWindow* window = my_application_build_window(app);
  GdkPixbuf* icon = gtk_window_get_icon(window);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 256);
}

TEST_F(RunnerFixture, AMissingIconIsReportedOnceAndTheWindowsStillOpen) {
  char pattern[] = "/tmp/quillet-no-assets-XXXXXX";
  std::string empty = mkdtemp(pattern);
  testing_support::ScopedEnv assets("QUILLET_ASSETS", empty);
  // Warnings are counted here, not fatal.
  GLogLevelFlags fatal = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK));
  int warnings = 0;
  // Only messages about the icon are counted, so an unrelated warning from GTK cannot change the
  // result. The handler gets a pointer to the local counter and therefore has to be removed before
  // the test ends.
  guint handler = g_log_set_handler(
      nullptr, G_LOG_LEVEL_WARNING,
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
        if (std::string_view(message).find("icon") != std::string_view::npos) {
          ++*static_cast<int*>(count);
        }
      },
      &warnings);
  GtkWindow* first = my_application_build_window(app);
  GtkWindow* second = my_application_build_window(app);
  g_log_remove_handler(nullptr, handler);
  g_log_set_always_fatal(fatal);
  std::filesystem::remove(empty);
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(gtk_window_get_icon(first), nullptr);
  EXPECT_EQ(gtk_window_get_icon(second), nullptr);
}

TEST_F(RunnerFixture, SetFullScreenFollowsOnlyATrueBoolean) {
  GtkWindow* window = my_application_build_window(app);
  // Realizing creates the GdkWindow whose state fullScreen() reads; before that there is no such
  // window to ask.
  gtk_widget_realize(GTK_WIDGET(window));
  MethodChannel channel(kWindowChannel);
  struct Case {
    const char* what;
    ChannelValue argument;
    bool expected;
  };
  // A true stands before each value that must end full screen. Without it "none", the number 1 and
  // the text "true" would find the window already normal and pass without doing anything.
  Case cases[] = {
      {"true", true, true},       {"false", false, false},
      {"true again", true, true}, {"none", std::monostate{}, false},
      {"true", true, true},       {"a number", std::int64_t{1}, false},
      {"true", true, true},       {"a text", std::string("true"), false},
  };
  for (auto& c : cases) {
    EXPECT_NO_THROW(channel.invokeMethod("setFullScreen", c.argument)) << c.what;
    // The new state arrives through the event loop, so the test has to wait for it instead of
    // reading it once.
    EXPECT_TRUE(test::waitFor([&] { return fullScreen(window) == c.expected; })) << c.what;
  }
  EXPECT_THROW(channel.invokeMethod("setTitle", std::string("x")), MissingPluginException);

  // The application's own call goes the same way.
  setFullScreen(true);
  EXPECT_TRUE(test::waitFor([&] { return fullScreen(window); }));
}

TEST_F(RunnerFixture, TheChannelGoesWithTheWindow) {
  GtkWindow* window = my_application_build_window(app);
  EXPECT_TRUE(MethodChannel::hasHandler(kWindowChannel));
  gtk_widget_destroy(GTK_WIDGET(window));
  EXPECT_FALSE(MethodChannel::hasHandler(kWindowChannel));
  // Without a runner's window nothing happens and nothing is thrown.
  EXPECT_NO_THROW(setFullScreen(true));
  // Calling the channel directly does throw when no window is there; it is setFullScreen that lets
  // the missing handler pass.
  EXPECT_THROW(MethodChannel(kWindowChannel).invokeMethod("setFullScreen", true),
               MissingPluginException);
}

TEST(MyApplicationTest, IsANonUniqueApplicationOfTheProgram) {
  MyApplication* app = my_application_new();
  EXPECT_STREQ(g_application_get_application_id(G_APPLICATION(app)), "app.quillet.Quillet");
  EXPECT_TRUE(g_application_get_flags(G_APPLICATION(app)) & G_APPLICATION_NON_UNIQUE);
  EXPECT_STREQ(g_get_prgname(), "app.quillet.Quillet");
  EXPECT_EQ(my_application_get_arguments(app), nullptr);
  // This application is only created and inspected, not registered, so it does not clash with the
  // one the fixture uses.
  g_object_unref(app);
}

// GDK_GL before the program starts, after the runner turns GL probing off, and after GTK
// has started (when the runner takes its own setting back).
TEST(GlProbeTest, OffUntilGtkStartsAndTheUsersOwnSettingIsKept) {
  struct Case {
    std::optional<std::string> before, whileStarting, afterwards;
  };
  // Only an unset variable is changed, and only that change is taken back. A variable that is set
  // but empty counts as the user's own and stays as it is.
  const Case cases[] = {
      {std::nullopt, "disable", std::nullopt},
      {"always", "always", "always"},
      {"disable", "disable", "disable"},
      {"", "", ""},
  };
  // An optional is needed to tell an unset variable from an empty one, since the table treats them
  // differently.
  auto gdkGl = []() -> std::optional<std::string> {
    const char* value = std::getenv("GDK_GL");
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.value_or("(unset)"));
    testing_support::ScopedEnv env("GDK_GL", c.before);
    my_application_disable_gl_probe();
    EXPECT_EQ(gdkGl(), c.whileStarting);
    my_application_restore_gl_probe();
    EXPECT_EQ(gdkGl(), c.afterwards);
    // Taking it back twice changes nothing.
    my_application_restore_gl_probe();
    EXPECT_EQ(gdkGl(), c.afterwards);
  }
}

}  // namespace
}  // namespace quillet
