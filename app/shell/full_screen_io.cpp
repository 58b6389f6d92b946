#include "shell/full_screen_io.hpp"

#include "platform/method_channel.hpp"

namespace quillet {

void setFullScreen(bool on) {
  try {
    MethodChannel(kWindowChannel).invokeMethod("setFullScreen", on);
  } catch (const MissingPluginException&) {
    // No runner answers the channel: nothing to switch.
  } catch (const PlatformException&) {
    // The runner could not do it: the window stays as it is.
  }
}

}  // namespace quillet
