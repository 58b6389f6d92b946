#pragma once

// The Steam client's binding, in builds sold through Steam: at start-up the program opens
// the Steamworks library that ships beside it (lib/libsteam_api.so), initialises it, pumps
// its callbacks every 100 ms on the main loop, reads the user's persona name, and can ask
// for a Web API ticket with which the user signs in to the account server without a
// browser. In every other build nothing is opened.
//
// `SteamClient` is one binding, built directly by the tests with a store name and a folder
// of their own; `Steam` is the program's one, made from the build's store and the folder
// of the running executable.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"
#include "platform/shared_library.hpp"

namespace quillet {

class AccountsApi;
struct SignInResult;

namespace steam_api {

// The callback id of the Web API ticket response.
inline constexpr std::int32_t kTicketCallback = 168;
// The service the ticket is made for: the account server checks it.
inline constexpr std::string_view kTicketIdentity = "quillet-account-v1";
// The largest ticket accepted.
inline constexpr std::uint32_t kMaxTicket = 2560;
// The persona name is read up to this many bytes and kept cleaned to this many characters.
inline constexpr std::size_t kPersonaBytes = 1024;
inline constexpr std::size_t kPersonaChars = 64;

// The ticket in a Web API ticket response (handle, result, size, bytes) as lower-case
// hexadecimal, or none for a short answer, a result other than OK (1) or a size outside
// 1 to kMaxTicket.
std::optional<std::string> ticketOfResponse(std::span<const std::uint8_t> data);

}  // namespace steam_api

class SteamClient {
 public:
  struct Options {
    // The build's store: anything but "steam" leaves the binding off.
    std::string store;
    // The folder whose lib/libsteam_api.so is opened; none: nothing is opened.
    std::optional<std::filesystem::path> folder;
    std::chrono::milliseconds pumpEvery{100};
    std::chrono::milliseconds ticketWait{10000};
  };

  explicit SteamClient(Options options);
  ~SteamClient();
  SteamClient(const SteamClient&) = delete;
  SteamClient& operator=(const SteamClient&) = delete;

  // Opens and initialises the library and starts the pump; silent on every failure. Once.
  void start();
  // Stops the pump and shuts the library's API down; the library stays open.
  void stop();

  bool loaded() const { return library_.has_value(); }
  // The pump runs: the library was initialised and has not been stopped.
  bool running() const { return pumpSource_ != 0; }
  // The persona name, cleaned, read once at start; none without one.
  const std::optional<std::string>& personaName() const { return personaName_; }
  // Whether a ticket sign-in can be offered: the store is Steam and the pump runs.
  bool ticketAvailable() const;

  // A Web API ticket for the account server as lower-case hexadecimal, or none.
  Task<std::optional<std::string>> webApiTicket();

  // The pump's turns so far (for the tests: the pump stops with `stop`).
  std::uint64_t pumpTurns() const { return pumpTurns_; }

  struct Api;

 private:
  void pump();
  void makePump();

  Options options_;
  bool started_ = false;
  std::optional<SharedLibrary> library_;
  std::unique_ptr<Api> api_;
  unsigned pumpSource_ = 0;
  std::optional<std::string> personaName_;
  bool pumpMade_ = false;
  bool manualDispatch_ = false;
  std::int32_t pipe_ = 0;
  // The one callback message buffer, laid out as the library's own record.
  std::vector<std::uint8_t> message_;
  std::map<std::int32_t, std::vector<Later<std::optional<std::vector<std::uint8_t>>>>> waiting_;
  std::uint64_t pumpTurns_ = 0;
};

// The program's binding (no instances): made from the build's store and the folder of the
// running executable.
class Steam {
 public:
  // Called once by start-up; whatever happens inside, start-up goes on.
  static bool start();
  static void stop();
  static const std::optional<std::string>& personaName();
  static Task<std::optional<std::string>> webApiTicket();
  static SteamClient& client();
};

// True in a Steam build whose integration runs.
bool steamTicketAvailable();

// Signs in with a Web API ticket of `client` (the program's by default). `linkToken` and
// `reauth` mean what they mean for the browser sign-in. No ticket: AccountError "steam".
// `client` must outlive the sign-in.
Task<SignInResult> steamTicketSignIn(AccountsApi api, std::optional<std::string> linkToken,
                                     bool reauth);
Task<SignInResult> steamTicketSignIn(SteamClient& client, AccountsApi api,
                                     std::optional<std::string> linkToken, bool reauth);

}  // namespace quillet
