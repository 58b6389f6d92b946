#pragma once

// Fire TVs with the program's TV app: found by DIAL over SSDP, described from their UPnP
// descriptions, and launched over DIAL, after which the app's DIAL status is polled until
// it names the screen code it shows for the launch.

#include <sigc++/signal.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cast/caster/cast_timer.hpp"
#include "cast/dial/dial_text.hpp"
#include "cast/discovery/cast_discovery.hpp"
#include "platform/async.hpp"

namespace quillet {

class UdpSocket;

struct FireTv {
  std::string id;
  std::string name;
  std::string model;
  std::string appUrl;
  bool installed = false;

  std::string appResource() const;
  bool operator==(const FireTv&) const = default;
};

enum class FireTvProblem { unreachable, notStarted, noCode };

class FireTvLaunchFailed : public std::exception {
 public:
  explicit FireTvLaunchFailed(FireTvProblem problem);
  FireTvProblem problem() const { return problem_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  FireTvProblem problem_;
  std::string text_;
};

namespace dial {

// The DIAL request routine's answer.
struct Response {
  std::optional<std::string> appUrl;
  std::string body;
  int status = 0;
};

// The waits of DIAL work; tests shorten them.
struct Timing {
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds head{5000};
  std::chrono::milliseconds idle{5000};
  std::chrono::milliseconds poll{1000};
  std::chrono::milliseconds codeDeadline{20000};
};

inline constexpr std::size_t maxBody = 65536;
inline constexpr const char* origin = "package:app.quillet.Quillet";

// One request: GET or POST (a body goes as text/plain), with the Origin header when
// `withOrigin`; redirects are not followed; the body is read until it passes `maxBody`.
// Throws on failure.
Task<Response> request(std::string method, std::string url, std::optional<std::string> body,
                       bool withOrigin, Timing timing);

// The Fire TV a DIAL location describes, or none. `sender` is the address the SSDP answer
// came from: the location and the application URL must both name that host.
Task<std::optional<FireTv>> describeFireTv(std::string location, std::string sender, Timing timing);
// Launches the app with a fresh tag and waits for its screen code. Throws FireTvLaunchFailed.
Task<std::string> launchOnFireTv(FireTv tv, std::optional<std::string> lang, Timing timing);
// Polls the app resource until it names a screen code for `tag`; none at the deadline.
Task<std::optional<std::string>> waitForScreenCode(std::string resource, std::string tag,
                                                   Timing timing);

// Where and when the search asks; tests point it elsewhere and shorten the waits.
struct SearchOptions {
  std::function<std::vector<cast::CastInterface>()> interfaces = cast::castInterfaces;
  std::string group = ssdpGroup;
  int port = ssdpPort;
  std::vector<std::chrono::milliseconds> schedule = {
      std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)};
  std::chrono::milliseconds every = std::chrono::seconds(15);
  std::chrono::milliseconds settle = std::chrono::seconds(6);
  Timing timing;
  // Bounds on what a network can flood the search with.
  std::size_t maxTvs = 64;
  std::size_t maxSeen = 256;
  std::size_t describing = 4;
};

}  // namespace dial

// What the cast dialog uses of a Fire TV search: the TVs found, and launching the app on
// one of them for its screen code.
class FireTvSource {
 public:
  virtual ~FireTvSource() = default;
  // The TVs found, sorted by lower-case name.
  virtual std::vector<FireTv> tvs() const = 0;
  virtual void start() = 0;
  // Launches the app and gives the screen code it shows; throws FireTvLaunchFailed.
  virtual Task<std::string> launch(FireTv tv, std::optional<std::string> lang) = 0;
  virtual void dispose() = 0;
  // Told whenever `tvs` changes.
  sigc::signal<void()>& signal_changed() { return changed_; }

 protected:
  sigc::signal<void()> changed_;
};

class FireTvSearch : public FireTvSource {
 public:
  static std::unique_ptr<FireTvSearch> create(dial::SearchOptions options = {});
  ~FireTvSearch() override;
  FireTvSearch(const FireTvSearch&) = delete;
  FireTvSearch& operator=(const FireTvSearch&) = delete;

  std::vector<FireTv> tvs() const override;
  void start() override;
  void stop();
  Task<std::string> launch(FireTv tv, std::optional<std::string> lang) override;
  void dispose() override;
  bool running() const { return running_; }
  int asked() const { return asked_; }

 private:
  explicit FireTvSearch(dial::SearchOptions options);
  void openSockets(int generation);
  void mSearch();
  void heard(std::string_view bytes, const std::string& from);
  void describeNext();
  Task<void> describe(std::string location, std::string sender, int generation);

  dial::SearchOptions options_;
  std::vector<std::unique_ptr<UdpSocket>> sockets_;
  std::map<std::string, FireTv> found_;
  std::set<std::string> seen_;
  std::deque<std::pair<std::string, std::string>> waiting_;  // location, sender
  std::size_t inFlight_ = 0;
  CastTimer askTimer_;
  CastTimer settleTimer_;
  int asked_ = 0;
  bool running_ = false;
  bool disposed_ = false;
  int generation_ = 0;
  Lifetime lifetime_;
};

}  // namespace quillet
