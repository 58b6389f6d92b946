// Leaks on purpose, from callbacks that GLib and GTK run, and so checks the leak check:
// ctest passes this program only when LeakSanitizer reports exactly its two leaks. When a
// suppression in lsan.supp matches any frame that GLib, GObject or GTK put on the stack of
// the program's own callbacks, the report loses them and this test fails; so it does when
// a leak of the libraries themselves is no longer suppressed.
#include <gtkmm/application.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <cstring>

// Whole stacks, as in the display tests (tests/ui_main.cc).
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

namespace {

// Allocates `size` bytes and loses them.
[[gnu::noinline]] void leak(std::size_t size) {
  void* block = std::malloc(size);
  std::memset(block, 0x5A, size);
  asm volatile("" : : "r"(block) : "memory");
}

gboolean leakFromIdle(gpointer done) {
  leak(400);
  *static_cast<bool*>(done) = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
  auto app = Gtk::Application::create("app.quillet.LeakGuard", Gio::APPLICATION_NON_UNIQUE);
  app->register_application();
  {
    Gtk::Window window;
    Gtk::Button button("Leak");
    button.signal_clicked().connect([] { leak(512); });
    window.add(button);
    window.show_all();
    button.clicked();

    bool idleRan = false;
    g_idle_add(leakFromIdle, &idleRan);
    while (!idleRan) g_main_context_iteration(nullptr, TRUE);
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return 0;
}
