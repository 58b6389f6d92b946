// The UI tests' main: GTK is initialised once for the whole program.
#include <gtest/gtest.h>
#include <gtkmm.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (the build does it, without a display) needs no GTK.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  auto app = Gtk::Application::create("app.quillet.Tests", Gio::APPLICATION_NON_UNIQUE);
  app->register_application();
  return RUN_ALL_TESTS();
}
