/*
 * Passes method calls by channel name to handlers kept in one map for the whole process. A
 * MethodChannel holds just its name and looks the handler up on each call, so a handler may be
 * installed, replaced or removed after the channel is made. The handler's response then becomes a
 * returned value or an exception.
 */
#include "platform/method_channel.hpp"

#include <map>
#include <utility>

namespace quillet {

namespace {

// Made on first use, so a handler installed during static initialisation finds the map ready.
std::map<std::string, MethodChannel::Handler, std::less<>>& handlers() {
  static std::map<std::string, MethodChannel::Handler, std::less<>> all;
  return all;
}

}  // namespace

MethodResponse MethodResponse::success(ChannelValue result) {
  MethodResponse r;
  r.result = std::move(result);
  return r;
}

MethodResponse MethodResponse::error(std::string code, std::string message) {
  MethodResponse r;
  r.kind = Kind::error;
  r.errorCode = std::move(code);
  r.errorMessage = std::move(message);
  return r;
}

MethodResponse MethodResponse::notImplemented() {
  MethodResponse r;
  r.kind = Kind::notImplemented;
  return r;
}

// The base is built before code_, so `code` is read for the message before it is moved from: "E1"
// and "busy" give "E1: busy".
PlatformException::PlatformException(std::string code, const std::string& message)
    : std::runtime_error(code + ": " + message), code_(std::move(code)) {}

ChannelValue MethodChannel::invokeMethod(std::string_view method, ChannelValue arguments) const {
  auto it = handlers().find(name_);
  if (it == handlers().end()) {
    throw MissingPluginException("No implementation found for method " + std::string(method) +
                                 " on channel " + name_);
  }
  // Copy the handler: it may replace itself while it runs.
  Handler handler = it->second;
  MethodResponse response = handler(MethodCall{std::string(method), std::move(arguments)});
  switch (response.kind) {
    case MethodResponse::Kind::success:
      return std::move(response.result);
    case MethodResponse::Kind::error:
      throw PlatformException(response.errorCode, response.errorMessage);
    case MethodResponse::Kind::notImplemented:
      break;
  }
  throw MissingPluginException("No implementation found for method " + std::string(method) +
                               " on channel " + name_);
}

void MethodChannel::setHandler(const std::string& name, Handler handler) {
  if (handler) {
    handlers()[name] = std::move(handler);
  } else {
    // Removing a name that has no handler does nothing.
    handlers().erase(name);
  }
}

bool MethodChannel::hasHandler(const std::string& name) {
  return handlers().contains(name);
}

}  // namespace quillet
