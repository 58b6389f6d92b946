#include "my_application.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/assets.hpp"
#include "platform/method_channel.hpp"
#include "shell/full_screen_io.hpp"
#include "shell/main.hpp"

namespace {

constexpr const char* kAppId = "app.quillet.Quillet";
constexpr const char* kChannelKey = "quillet-window-channel";

// What the window channel holds while the window lives: removing it from the window
// (when the window goes) takes the handler off the channel.
struct WindowChannel {
  explicit WindowChannel(GtkWindow* window) {
    quillet::MethodChannel::setHandler(
        quillet::kWindowChannel,
        [window](const quillet::MethodCall& call) { return handle(window, call); });
  }
  ~WindowChannel() { quillet::MethodChannel::setHandler(quillet::kWindowChannel, {}); }

  static quillet::MethodResponse handle(GtkWindow* window, const quillet::MethodCall& call) {
    if (call.method == "setFullScreen") {
      const bool* on = std::get_if<bool>(&call.arguments);
      if (on && *on) {
        gtk_window_fullscreen(window);
      } else {
        gtk_window_unfullscreen(window);
      }
      return quillet::MethodResponse::success();
    }
    return quillet::MethodResponse::notImplemented();
  }
};

// For the start-up benchmark: with QUILLET_REPORT_FIRST_FRAME set, the runner prints a
// line when the window's first frame has been painted, and quits right after it when
// the value is "exit".
gboolean report_first_frame(GtkWidget* widget, cairo_t*, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(report_first_frame),
                                       nullptr);
  std::printf("quillet: first frame\n");
  std::fflush(stdout);
  const char* mode = std::getenv("QUILLET_REPORT_FIRST_FRAME");
  if (mode && std::string(mode) == "exit") {
    // Ahead of the program's own idle work, which it defers until after the first frame
    // (the ratings file, the sound engine): that work is not part of starting up.
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer) -> gboolean {
          g_application_quit(g_application_get_default());
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
  }
  return FALSE;
}

void first_frame_cb(MyApplication*, GtkWindow* window) {
  const char* report = std::getenv("QUILLET_REPORT_FIRST_FRAME");
  if (report && *report) {
    g_signal_connect_after(window, "draw", G_CALLBACK(report_first_frame), nullptr);
  }
  gtk_widget_show(GTK_WIDGET(window));
}

}  // namespace

struct _MyApplication {
  GtkApplication parent_instance;
  char** arguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

gboolean my_application_use_header_bar_for(gboolean is_x11, const char* wm_name) {
  return !is_x11 || g_strcmp0(wm_name, "GNOME Shell") == 0;
}

gboolean my_application_use_header_bar(GdkScreen* screen) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_SCREEN(screen)) {
    return my_application_use_header_bar_for(TRUE, gdk_x11_screen_get_window_manager_name(screen));
  }
#endif
  (void)screen;
  return my_application_use_header_bar_for(FALSE, nullptr);
}

GdkPixbuf* my_application_icon() {
  // Read once for every window; a file that cannot be read is reported once. Another
  // asset folder (the tests set one) is read afresh.
  static std::string path;
  static GdkPixbuf* icon = nullptr;
  std::string wanted = quillet::assets::path("icon.png").string();
  if (wanted == path) return icon;
  path = wanted;
  g_clear_object(&icon);
  g_autoptr(GError) error = nullptr;
  icon = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!icon) g_warning("The program icon could not be read: %s", error->message);
  return icon;
}

GtkWindow* my_application_build_window(GtkApplication* application) {
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(application));

  if (my_application_use_header_bar(gtk_window_get_screen(window))) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, "QUILLET");
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, "QUILLET");
  }

  gtk_window_set_default_size(window, 1360, 920);
  gtk_widget_set_size_request(GTK_WIDGET(window), 400, 560);

  // A window without its icon still works.
  if (GdkPixbuf* icon = my_application_icon()) gtk_window_set_icon(window, icon);

  // The window owns its channel: it goes with the window.
  g_object_set_data_full(G_OBJECT(window), kChannelKey, new WindowChannel(window),
                         [](gpointer p) { delete static_cast<WindowChannel*>(p); });
  return window;
}

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  GtkWindow* window = my_application_build_window(GTK_APPLICATION(self));

  quillet::RunnerLink link;
  link.window = window;
  for (char** arg = self->arguments; arg && *arg; ++arg) link.arguments.emplace_back(*arg);
  // The window is shown when the application has built its first frame, so nobody sees
  // an empty window.
  link.firstFrame = [self, window] { first_frame_cb(self, window); };
  quillet::appMain(std::move(link));
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // The arguments after the program name go to the application library.
  g_strfreev(self->arguments);
  self->arguments = g_strdupv(*arguments + 1);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }
  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

// Whether GDK_GL is this program's own setting, to be taken back.
static bool gl_probe_disabled_here = false;

void my_application_disable_gl_probe() {
  if (g_getenv("GDK_GL")) return;
  gl_probe_disabled_here = g_setenv("GDK_GL", "disable", FALSE);
}

void my_application_restore_gl_probe() {
  if (!gl_probe_disabled_here) return;
  gl_probe_disabled_here = false;
  g_unsetenv("GDK_GL");
}

static void my_application_startup(GApplication* application) {
  // GTK reads GDK_GL as it starts, in the parent's start-up.
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
  my_application_restore_gl_probe();
}

static void my_application_shutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication*) {}

char** my_application_get_arguments(MyApplication* self) {
  return self->arguments;
}

MyApplication* my_application_new() {
  g_set_prgname(kAppId);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", kAppId, "flags",
                                     G_APPLICATION_NON_UNIQUE, nullptr));
}
