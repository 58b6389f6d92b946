// The UI tests' main: GTK is initialised once for the whole program.
#include <gtest/gtest.h>
#include <gtkmm.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto app = Gtk::Application::create("app.quillet.Tests", Gio::APPLICATION_NON_UNIQUE);
  app->register_application();
  return RUN_ALL_TESTS();
}
