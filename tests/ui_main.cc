// The UI tests' main: GTK is initialised once for the whole program, and every warning or
// critical that a test does not expect fails that test.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "support/ui_test_util.hpp"

#if defined(__SANITIZE_ADDRESS__)
// The leak check records whole stacks, through the system libraries too, so that
// tests/lsan.supp can name the libraries' own functions instead of whole libraries. The cast
// tests talk TLS to a receiver on loopback, which loads GIO's TLS module with dlopen: as in
// the loop tests, the sanitizer does not track its dynamic thread-local blocks, whose walk
// crashes the leak check at exit once they are gone.
// The stack of every allocation is walked then, and that walk takes most of the tests'
// time, frame by frame: it stops after 16 frames (the sanitizer's default is 30). That
// reaches every library function that tests/lsan.supp names (the deepest, GIO's MIME
// database under g_content_type_guess, lies within a dozen frames) and shows where a leak
// of ours was made. A shorter stack can only match fewer suppressions: it never hides a
// leak.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0:malloc_context_size=16:intercept_tls_get_addr=0";
}
#endif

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
