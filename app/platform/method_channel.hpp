#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace quillet {

// The values a method channel carries: nothing, a boolean, an integer, a number or a text.
using ChannelValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

struct MethodCall {
  std::string method;
  ChannelValue arguments;
};

// What the native side answers to a method call.
struct MethodResponse {
  enum class Kind { success, error, notImplemented };
  Kind kind = Kind::success;
  ChannelValue result;
  std::string errorCode;
  std::string errorMessage;

  static MethodResponse success(ChannelValue result = {});
  static MethodResponse error(std::string code, std::string message);
  static MethodResponse notImplemented();
};

// Raised by `MethodChannel::invokeMethod` when nothing answers the channel, or when the
// native side does not implement the method.
class MissingPluginException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by `MethodChannel::invokeMethod` when the native side reports an error.
class PlatformException : public std::runtime_error {
 public:
  PlatformException(std::string code, const std::string& message);
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// A named channel between the application library and the native program that hosts it.
// The host installs a handler per channel name when it starts; the application invokes
// methods on it. Everything runs on the one UI event loop, so calls are answered in order.
class MethodChannel {
 public:
  using Handler = std::function<MethodResponse(const MethodCall&)>;

  explicit MethodChannel(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  // Calls the channel's handler and returns its result. Throws MissingPluginException
  // when no handler is installed or it answers "not implemented", PlatformException
  // when it answers with an error.
  ChannelValue invokeMethod(std::string_view method, ChannelValue arguments = {}) const;

  // Installs (or, with an empty handler, removes) the handler of channel `name`.
  static void setHandler(const std::string& name, Handler handler);
  static bool hasHandler(const std::string& name);

 private:
  std::string name_;
};

}  // namespace quillet
