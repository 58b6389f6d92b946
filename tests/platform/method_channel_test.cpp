/*
 * Checks how a method call and its answer travel through a named channel. A test registers a
 * handler under a channel name, calls through that name and looks at what comes back: a value, a
 * PlatformException or a MissingPluginException. Handlers are registered per name through a static
 * call and capture locals by reference, so each test removes its handler before it ends.
 */
#include "platform/method_channel.hpp"

#include <gtest/gtest.h>

#include "shell/full_screen_io.hpp"

namespace quillet {
namespace {

TEST(MethodChannelTest, AnswersTravelBackAsResultsOrExceptions) {
  MethodChannel channel("test/answers");
  EXPECT_THROW(channel.invokeMethod("anything"), MissingPluginException);

  std::vector<std::string> seen;
  MethodChannel::setHandler("test/answers", [&](const MethodCall& call) {
    seen.push_back(call.method);
    if (call.method == "echo") return MethodResponse::success(call.arguments);
    if (call.method == "fail") return MethodResponse::error("busy", "try later");
    return MethodResponse::notImplemented();
  });
  EXPECT_EQ(channel.invokeMethod("echo", std::int64_t{7}), ChannelValue(std::int64_t{7}));
  try {
    channel.invokeMethod("fail");
    ADD_FAILURE() << "no exception";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "busy");
  }
  // A handler that answers notImplemented gives the caller the same exception as a channel with no
  // handler at all.
  EXPECT_THROW(channel.invokeMethod("other"), MissingPluginException);
  EXPECT_EQ(seen, (std::vector<std::string>{"echo", "fail", "other"}));

  MethodChannel::setHandler("test/answers", {});
  EXPECT_FALSE(MethodChannel::hasHandler("test/answers"));
}

TEST(SetFullScreenTest, SwallowsAMissingOrFailingRunnerButAsksAWorkingOne) {
  // No handler is registered for the window channel yet, so this is the missing runner.
  EXPECT_NO_THROW(setFullScreen(true));
  std::vector<ChannelValue> asked;
  MethodChannel::setHandler(kWindowChannel, [&](const MethodCall& call) {
    asked.push_back(call.arguments);
    return call.method == "setFullScreen" ? MethodResponse::error("no", "window gone")
                                          : MethodResponse::notImplemented();
  });
  EXPECT_NO_THROW(setFullScreen(true));
  EXPECT_NO_THROW(setFullScreen(false));
  EXPECT_EQ(asked, (std::vector<ChannelValue>{true, false}));
  MethodChannel::setHandler(kWindowChannel, {});
}

}  // namespace
}  // namespace quillet
