// Options of the loop tests' program. Its tests run GLib, libsoup and GStreamer (the
// download routine, the loopback server, the audio engine), whose type registrations
// grow GLib's quark table: the leak check records whole stacks, as in the display tests,
// so that tests/lsan.supp can name GLib's constructor block instead of whole libraries.
// The TLS tests load GIO's TLS module with dlopen; its dynamic thread-local blocks, as the
// sanitizer tracks them through __tls_get_addr, can be gone by the time the leak check walks
// them, and the check's tracer then crashes at exit: that tracking stays off.
// As in the display tests, an allocation's stack is walked only 16 frames deep (the
// sanitizer's default is 30): the walk is most of the tests' time, and a shorter stack can
// only match fewer suppressions, so it never hides a leak.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0:malloc_context_size=16:intercept_tls_get_addr=0";
}
#endif
