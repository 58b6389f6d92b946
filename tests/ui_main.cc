// The UI tests' main: GTK is initialised once for the whole program, and every warning or
// critical that a test does not expect fails that test.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "ui/ui_test_util.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (the build does it, without a display) needs no GTK.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  quillet::test::failOnWarnings();
  int failed = 0;
  {
    auto app = Gtk::Application::create("app.quillet.Tests", Gio::APPLICATION_NON_UNIQUE);
    app->register_application();
    failed = RUN_ALL_TESTS();
  }
  return failed || quillet::test::unexpectedWarnings() > 0 ? 1 : 0;
}
