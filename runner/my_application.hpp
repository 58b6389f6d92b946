#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

// The window runner's application: a non-unique GTK application that opens the one
// window and starts the application library in it.
G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// Tells GDK, before it opens the display, not to probe OpenGL (GDK_GL=disable), unless
// GDK_GL is set already. Called before the application is made.
void my_application_disable_gl_probe();
// Takes back the GDK_GL that my_application_disable_gl_probe set, once GTK has read it: the
// programs this one starts get the environment it was started with. A no-op otherwise.
void my_application_restore_gl_probe();

// A new application with the program's identifier and G_APPLICATION_NON_UNIQUE.
MyApplication* my_application_new();

// The arguments after the program name, once the command line has been handled
// (NULL-terminated; NULL before).
char** my_application_get_arguments(MyApplication* self);

// Whether a window on `screen` gets a GTK header bar: yes, unless the screen is an X11
// screen whose window manager is not GNOME Shell.
gboolean my_application_use_header_bar(GdkScreen* screen);
gboolean my_application_use_header_bar_for(gboolean is_x11, const char* wm_name);

// The program's icon from the asset folder (none when it cannot be read; the failure is
// reported once). Owned by the runner.
GdkPixbuf* my_application_icon();

// Builds the window for `application` as activation does and returns it, not shown.
GtkWindow* my_application_build_window(GtkApplication* application);

G_END_DECLS
