// The GStreamer functions the audio engine calls, opened when sound first starts (after
// the first frame); see platform/lazy_library.hpp.

#include <gst/gst.h>

#include "platform/lazy_library.hpp"

namespace {
// The library name comes from a macro set outside this code, and the entries below all pass this
// one constant, so they share a single library. The appsrc and appsink elements have a library of
// their own, but the engine drives them through GObject signals and properties such as
// "push-buffer" and "eos", so none of that library's functions has to be listed here.
constexpr const char* gstreamer = QUILLET_GSTREAMER_SONAME;
}

// An entry gives the return type, the function name, the parameter list, then the same parameter
// names in the same order as call arguments. Both lists stand in parentheses so that their commas
// do not split the macro's arguments. Some entries have no call by that name in the engine but are
// still needed: the GST_BIN and GST_PLUGIN_FEATURE casts use the two get_type functions, and
// releasing a buffer, sample or message ends in gst_mini_object_unref. A GStreamer function that
// the engine starts to call needs an entry here as well.
QUILLET_LAZY_FUNCTION(gstreamer, gboolean, gst_init_check,
                      (int* argc, char** argv[], GError** error), (argc, argv, error))
QUILLET_LAZY_FUNCTION(gstreamer, GstElement*, gst_bin_get_by_name,
                      (GstBin * bin, const gchar* name), (bin, name))
QUILLET_LAZY_FUNCTION(gstreamer, GType, gst_bin_get_type, (void), ())
QUILLET_LAZY_FUNCTION(gstreamer, gboolean, gst_buffer_map,
                      (GstBuffer * buffer, GstMapInfo* info, GstMapFlags flags),
                      (buffer, info, flags))
QUILLET_LAZY_FUNCTION(gstreamer, void, gst_buffer_unmap, (GstBuffer * buffer, GstMapInfo* info),
                      (buffer, info))
QUILLET_LAZY_FUNCTION(gstreamer, GstBuffer*, gst_buffer_new_allocate,
                      (GstAllocator * allocator, gsize size, GstAllocationParams* params),
                      (allocator, size, params))
QUILLET_LAZY_FUNCTION(gstreamer, GstBuffer*, gst_buffer_new_wrapped_full,
                      (GstMemoryFlags flags, gpointer data, gsize maxsize, gsize offset, gsize size,
                       gpointer user_data, GDestroyNotify notify),
                      (flags, data, maxsize, offset, size, user_data, notify))
QUILLET_LAZY_FUNCTION(gstreamer, GstMessage*, gst_bus_pop_filtered,
                      (GstBus * bus, GstMessageType types), (bus, types))
QUILLET_LAZY_FUNCTION(gstreamer, GList*, gst_element_factory_list_get_elements,
                      (GstElementFactoryListType type, GstRank minrank), (type, minrank))
QUILLET_LAZY_FUNCTION(gstreamer, GstElement*, gst_element_factory_make,
                      (const gchar* factoryname, const gchar* name), (factoryname, name))
QUILLET_LAZY_FUNCTION(gstreamer, GstBus*, gst_element_get_bus, (GstElement * element), (element))
QUILLET_LAZY_FUNCTION(gstreamer, GstStateChangeReturn, gst_element_set_state,
                      (GstElement * element, GstState state), (element, state))
QUILLET_LAZY_FUNCTION(gstreamer, void, gst_message_parse_error,
                      (GstMessage * message, GError** gerror, gchar** debug),
                      (message, gerror, debug))
QUILLET_LAZY_FUNCTION(gstreamer, void, gst_mini_object_unref, (GstMiniObject * object), (object))
QUILLET_LAZY_FUNCTION(gstreamer, gpointer, gst_object_ref_sink, (gpointer object), (object))
QUILLET_LAZY_FUNCTION(gstreamer, void, gst_object_unref, (gpointer object), (object))
QUILLET_LAZY_FUNCTION(gstreamer, GstElement*, gst_parse_launch,
                      (const gchar* pipeline_description, GError** error),
                      (pipeline_description, error))
QUILLET_LAZY_FUNCTION(gstreamer, GType, gst_plugin_feature_get_type, (void), ())
QUILLET_LAZY_FUNCTION(gstreamer, void, gst_plugin_feature_list_free, (GList * list), (list))
QUILLET_LAZY_FUNCTION(gstreamer, gint, gst_plugin_feature_rank_compare_func,
                      (gconstpointer p1, gconstpointer p2), (p1, p2))
QUILLET_LAZY_FUNCTION(gstreamer, GstBuffer*, gst_sample_get_buffer, (GstSample * sample), (sample))
QUILLET_LAZY_FUNCTION(gstreamer, guint64, gst_util_uint64_scale,
                      (guint64 val, guint64 num, guint64 denom), (val, num, denom))
