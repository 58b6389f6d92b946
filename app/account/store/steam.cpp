/*
 * Binds to the Steam library at run time by looking up its functions by name, and uses it for the
 * persona name and for sign-in tickets. start() must initialise the library before anything else
 * works; it then sets a GLib timer that calls pump(). webApiTicket() leaves a waiter in `waiting_`
 * under the callback's id, and pump() completes it when that callback arrives, or a timer does so
 * with none. steamTicketSignIn() sends the resulting hexadecimal ticket to the account server.
 */
#include "account/store/steam.hpp"

#include <glib.h>

#include <algorithm>
#include <cstring>

#include "account/server/accounts_api.hpp"
#include "l10n/l10n.hpp"
#include "platform/build_switches.hpp"
#include "platform/crypto.hpp"
#include "platform/env.hpp"
#include "platform/json.hpp"
#include "platform/one_shot_timer.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

// The library's flat functions, declared as this program calls them. Each may be missing.
struct SteamClient::Api {
  using InitFlat = int(char* errorMessage);
  using Shutdown = void();
  using ManualDispatchInit = void();
  using GetPipe = std::int32_t();
  using RunFrame = void(std::int32_t pipe);
  using GetNextCallback = bool(std::int32_t pipe, void* message);
  using FreeLastCallback = void(std::int32_t pipe);
  using RunCallbacks = void();
  using Interface = void*();
  using GetPersonaName = const char*(void* friends);
  using GetTicket = std::uint32_t(void* user, const char* identity);

  // These stay null until makePump() runs, and afterwards null means that the library lacks the
  // function.
  RunFrame* runFrame = nullptr;
  GetNextCallback* nextCallback = nullptr;
  FreeLastCallback* freeLastCallback = nullptr;
  RunCallbacks* runCallbacks = nullptr;
};

namespace {

// The callback message record: user handle (bytes 0-3), callback id (4-7), data pointer
// (8-15), data size (16-19), filler (20-23).
constexpr std::size_t kMessageSize = 24;
// Callbacks handled in one turn of the pump; the rest wait for the next.
constexpr int kCallbacksPerTurn = 256;
// A callback's data is copied up to this size.
constexpr std::size_t kMaxCallbackData = 64 * 1024;

// Copies the bytes because `at` need not be aligned for a 32-bit read. The caller must make sure
// that four bytes exist from there.
std::uint32_t u32At(std::span<const std::uint8_t> data, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, data.data() + at, sizeof value);
  return value;
}

}  // namespace

namespace steam_api {

std::optional<std::string> ticketOfResponse(std::span<const std::uint8_t> data) {
  // The fields read below end at byte 12, so this check must come first.
  if (data.size() < 12) return std::nullopt;
  if (u32At(data, 4) != 1) return std::nullopt;
  const std::uint32_t size = u32At(data, 8);
  // The bytes that follow must cover the stated size: a size of 3 needs at least 15 bytes in all
  // and gives 6 hexadecimal digits. Bytes beyond that are ignored.
  if (size < 1 || size > kMaxTicket || data.size() < 12 + std::size_t{size}) return std::nullopt;
  return crypto::toHex(data.subspan(12, size));
}

}  // namespace steam_api

SteamClient::SteamClient(Options options)
    : options_(std::move(options)), api_(std::make_unique<Api>()) {}

SteamClient::~SteamClient() {
  // The timer holds a plain pointer to this object, so it must be removed before the object goes.
  stop();
}

void SteamClient::start() {
  if (started_) return;
  // Set before the checks, so a failed start is not tried again, and a start after stop() does
  // nothing.
  started_ = true;
  if (options_.store != "steam" || !options_.folder) return;
  library_ = SharedLibrary::open(*options_.folder / "lib" / "libsteam_api.so");
  if (!library_) return;
  auto* init = library_->function<Api::InitFlat>("SteamAPI_InitFlat");
  if (!init) return;
  std::vector<char> error(1024, '\0');
  const int result = init(error.data());
  error.clear();
  // Leaving here keeps the library open but `pumpSource_` at 0, so loaded() is true while
  // running() is false.
  if (result != 0) return;
  pumpSource_ = g_timeout_add(
      static_cast<guint>(options_.pumpEvery.count()),
      [](gpointer self) -> gboolean {
        static_cast<SteamClient*>(self)->pump();
        return G_SOURCE_CONTINUE;
      },
      this);
  auto* friendsOf = library_->function<Api::Interface>("SteamAPI_SteamFriends_v018");
  auto* nameOf = library_->function<Api::GetPersonaName>("SteamAPI_ISteamFriends_GetPersonaName");
  // A missing function or a null answer only costs the persona name; the pump is already set and
  // goes on.
  void* friends = friendsOf ? friendsOf() : nullptr;
  const char* name = friends && nameOf ? nameOf(friends) : nullptr;
  if (name) {
    std::string cleaned =
        puz::cleanText(std::string_view(name, ::strnlen(name, steam_api::kPersonaBytes)),
                       steam_api::kPersonaChars);
    if (!cleaned.empty()) personaName_ = std::move(cleaned);
  }
}

void SteamClient::stop() {
  // The source id is non-zero only after a successful initialisation, so this also guards the use
  // of `library_` below and makes a second stop harmless.
  if (pumpSource_ == 0) return;
  // Removed before the shutdown so that no later turn calls into a library that has been shut
  // down.
  g_source_remove(pumpSource_);
  pumpSource_ = 0;
  if (auto* shutdown = library_->function<Api::Shutdown>("SteamAPI_Shutdown")) shutdown();
}

bool SteamClient::ticketAvailable() const {
  return options_.store == "steam" && running();
}

void SteamClient::makePump() {
  // Set first, so the lookups happen once even when some functions are missing.
  pumpMade_ = true;
  auto* init = library_->function<Api::ManualDispatchInit>("SteamAPI_ManualDispatch_Init");
  auto* getPipe = library_->function<Api::GetPipe>("SteamAPI_GetHSteamPipe");
  api_->runFrame = library_->function<Api::RunFrame>("SteamAPI_ManualDispatch_RunFrame");
  api_->nextCallback =
      library_->function<Api::GetNextCallback>("SteamAPI_ManualDispatch_GetNextCallback");
  api_->freeLastCallback =
      library_->function<Api::FreeLastCallback>("SteamAPI_ManualDispatch_FreeLastCallback");
  api_->runCallbacks = library_->function<Api::RunCallbacks>("SteamAPI_RunCallbacks");
  // Manual dispatch needs all five functions; with one missing, pump() falls back to
  // SteamAPI_RunCallbacks.
  manualDispatch_ =
      init && getPipe && api_->runFrame && api_->nextCallback && api_->freeLastCallback;
  if (!manualDispatch_) return;
  init();
  pipe_ = getPipe();
  // The library writes each message into this buffer, so it must have its full size before the
  // first fetch.
  message_.assign(kMessageSize, 0);
}

void SteamClient::pump() {
  ++pumpTurns_;
  if (!pumpMade_) makePump();
  // This path never looks at `waiting_`, so a ticket request then ends through its timer.
  if (!manualDispatch_) {
    if (api_->runCallbacks) api_->runCallbacks();
    return;
  }
  api_->runFrame(pipe_);
  // The turn limit is tested before the fetch. In the other order, a message would be taken after
  // the last turn and never released.
  for (int turn = 0; turn < kCallbacksPerTurn && api_->nextCallback(pipe_, message_.data());
       ++turn) {
    const std::span<const std::uint8_t> message(message_);
    const auto id = static_cast<std::int32_t>(u32At(message, 4));
    const auto it = waiting_.find(id);
    if (it != waiting_.end()) {
      // The list is moved out and its entry erased before any waiter is answered, so a request
      // made during an answer starts a new list instead of changing the one being walked.
      auto waiters = std::move(it->second);
      waiting_.erase(it);
      const std::uint8_t* data = nullptr;
      std::memcpy(&data, message_.data() + 8, sizeof data);
      // A stated size of 100000 is cut to 65536 here.
      const std::size_t size = std::min<std::size_t>(u32At(message, 16), kMaxCallbackData);
      std::vector<std::uint8_t> copy;
      // The waiters get a copy because the library's data is released below. A null pointer leaves
      // the copy empty, which ticketOfResponse() rejects as too short.
      if (data) copy.assign(data, data + size);
      for (auto& waiter : waiters) waiter.give(copy);
    }
    // Each fetched message is released, whether or not somebody waited for it.
    api_->freeLastCallback(pipe_);
  }
}

Task<std::optional<std::string>> SteamClient::webApiTicket() {
  if (!library_ || !running()) co_return std::nullopt;
  Api::Interface* userOf = nullptr;
  // Newer interface versions come first, and the first one the library exports is used.
  for (const char* name :
       {"SteamAPI_SteamUser_v023", "SteamAPI_SteamUser_v022", "SteamAPI_SteamUser_v021"}) {
    userOf = library_->function<Api::Interface>(name);
    if (userOf) break;
  }
  void* user = userOf ? userOf() : nullptr;
  if (!user) co_return std::nullopt;
  Later<std::optional<std::vector<std::uint8_t>>> answered;
  // Registered before the request is made, so the answer finds its waiter however soon it comes.
  waiting_[steam_api::kTicketCallback].push_back(answered);
  auto* getTicket =
      library_->function<Api::GetTicket>("SteamAPI_ISteamUser_GetAuthTicketForWebApi");
  if (!getTicket) co_return std::nullopt;
  const std::string identity(steam_api::kTicketIdentity);
  // A zero handle means that no ticket was requested, so no answer is worth waiting for.
  if (getTicket(user, identity.c_str()) == 0) co_return std::nullopt;
  // The waiter stays registered when the time runs out; a late answer then does nothing.
  auto cancel = startOneShotTimer(options_.ticketWait.count(),
                                  [answered]() mutable { answered.give(std::nullopt); });
  // `this` may be gone once the wait ends: only frame-owned values are touched below.
  std::optional<std::vector<std::uint8_t>> data = co_await answered;
  cancel();
  if (!data) co_return std::nullopt;
  co_return steam_api::ticketOfResponse(*data);
}

SteamClient& Steam::client() {
  // Kept for the program's life: the pump's timer and the library may be used until exit.
  static SteamClient* const client = [] {
    SteamClient::Options options;
    options.store = std::string(build::store());
    options.folder = executableFolder();
    return new SteamClient(std::move(options));
  }();
  return *client;
}

bool Steam::start() {
  client().start();
  return true;
}

void Steam::stop() {
  // When nothing has been started yet, this creates the client, whose stop() then returns at once.
  client().stop();
}

const std::optional<std::string>& Steam::personaName() {
  return client().personaName();
}

Task<std::optional<std::string>> Steam::webApiTicket() {
  return client().webApiTicket();
}

bool steamTicketAvailable() {
  return Steam::client().ticketAvailable();
}

Task<SignInResult> steamTicketSignIn(AccountsApi api, std::optional<std::string> linkToken,
                                     bool reauth) {
  return steamTicketSignIn(Steam::client(), std::move(api), std::move(linkToken), reauth);
}

Task<SignInResult> steamTicketSignIn(SteamClient& client, AccountsApi api,
                                     std::optional<std::string> linkToken, bool reauth) {
  Task<std::optional<std::string>> asked = client.webApiTicket();
  const std::optional<std::string> ticket = co_await asked;
  // A timeout, a missing function and a rejected response all arrive as none and end in this one
  // error.
  if (!ticket) throw AccountError(0, "steam", L10n::current().accountErrorSteamNoAnswer());
  Json body = {{"ticket", *ticket}, {"platform", platformName()}};
  // With `reauth` the token confirms the current user, so `link` is left out; a token without
  // `reauth` adds Steam to the account. With neither, the body holds only the ticket and platform.
  if (linkToken && !reauth) body["link"] = true;
  if (reauth) body["reauth"] = true;
  const Json answer = co_await api.call("POST", "/auth/steam/ticket", std::move(body), linkToken);
  co_return SignInResult::fromAnswer(answer);
}

}  // namespace quillet
