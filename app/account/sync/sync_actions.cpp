// What the account page asks of the sync engine: taking over a sign-in, giving the
// recovery key, the feed-links switch, signing out, deleting the sync and the download.

#include "about/web_site.hpp"
#include "account/records/envelope.hpp"
#include "account/sync/account_sync.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"

namespace quillet {

namespace {
std::string aboutText() {
  return "Everything QUILLET keeps for your sync across devices. " + site::domain() +
         "/security explains each part.";
}
}  // namespace

// Everything in memory is cleared before this returns; only the removal of the state file is still
// queued, and the caller may wait for it through the returned write. The new generation makes a
// run in flight stale, so it cannot write the old sign-in's records back.
std::shared_ptr<AccountSync::StateWrite> AccountSync::clearSignIn() {
  ++generation_;
  signIn_.reset();
  with_.storage.writeSignIn(std::nullopt);
  std::shared_ptr<StateWrite> removal = queueStateWrite(nullptr);
  resetState();
  cancelTimer();
  phase_ = SyncPhase::off;
  problem_.reset();
  notify();
  return removal;
}

// The sign-in is stored before any member changes, so a write that throws leaves the engine with
// the sign-in it had. A key is kept only when the sync is encrypted.
Task<void> AccountSync::signedInWith(SignInResult result, std::optional<RecoveryKey> key) {
  SignIn signIn;
  signIn.token = result.token;
  signIn.enc = result.enc;
  if (result.enc && key) signIn.key = key->text();
  with_.storage.writeSignIn(signIn.toText());
  ++generation_;
  signIn_ = std::move(signIn);
  resetState();
  // The state of another sign-in is replaced, in turn before the first run writes its own.
  saveState();
  phase_ = SyncPhase::idle;
  problem_.reset();
  notify();
  co_await syncNow();
}

// Unlike a new sign-in, this keeps the pull cursor and server copies, since the sync is the same
// one. The generation still moves on, which ends a run started without this key.
Task<void> AccountSync::useKey(RecoveryKey key) {
  if (!signIn_) co_return;
  SignIn signIn = *signIn_;
  signIn.key = key.text();
  with_.storage.writeSignIn(signIn.toText());
  ++generation_;
  signIn_ = std::move(signIn);
  // The cached key was made for the earlier sign-in and would otherwise outlive it.
  cachedKey_.reset();
  co_await syncNow();
}

// The generation stays as it is, so a run in flight is not stopped; the scheduled run picks up the
// switch.
void AccountSync::setSyncFeedLinks(bool on) {
  if (!signIn_) return;
  SignIn signIn = *signIn_;
  signIn.syncFeedLinks = on;
  with_.storage.writeSignIn(signIn.toText());
  signIn_ = std::move(signIn);
  notify();
  localChanged();
}

Task<void> AccountSync::forget(bool server) {
  auto alive = lifetime_.token();
  if (signIn_ && server) {
    const std::uint64_t generation = generation_;
    try {
      co_await api_.signOut(signIn_->token);
    } catch (const std::exception&) {
      // The device signs out whatever the server says.
    }
    // The sign-in may have been replaced, or the engine destroyed, during the request; clearing
    // now would sign out the newer one. The token is tested first because the generation is a
    // member of the engine.
    if (!alive || generation != generation_) co_return;
  }
  Task<void> removing = stateWritten(clearSignIn());
  co_await removing;
}

// A failure of the server's deletion reaches the caller and leaves this device signed in, whereas
// signing out ignores it.
Task<void> AccountSync::deleteAccount() {
  auto alive = lifetime_.token();
  if (!signIn_) co_return;
  const std::uint64_t generation = generation_;
  co_await api_.deleteAccount(signIn_->token);
  if (!alive || generation != generation_) co_return;
  Task<void> removing = stateWritten(clearSignIn());
  co_await removing;
}

Task<std::string> AccountSync::exportText() {
  auto alive = lifetime_.token();
  if (!signIn_) {
    throw AccountError(401, "signed_out", L10n::current().accountErrorSignedOut());
  }
  const std::uint64_t generation = generation_;
  const Json answer = co_await api_.exportData(signIn_->token);
  // The answer belongs to a sign-in that is gone, so it ends with the same error as having none.
  if (!alive || generation != generation_ || !signIn_) {
    throw AccountError(401, "signed_out", L10n::current().accountErrorSignedOut());
  }
  const std::optional<crypto::XChaChaKey> key = _key();
  Json records = Json::array();
  if (const auto list = answer.find("records"); list != answer.end() && list->is_array()) {
    for (const Json& element : *list) {
      if (!element.is_object()) continue;
      const auto name = element.find("name");
      const auto blob = element.find("blob");
      // One malformed record fails the whole download instead of being silently left out.
      if (name == element.end() || !name->is_string() || blob == element.end() ||
          !blob->is_string()) {
        throw AccountError(0, "error", L10n::current().accountErrorServer());
      }
      Json data;
      try {
        std::optional<Json> opened = envelope::open(name->get_ref<const std::string&>(),
                                                    blob->get_ref<const std::string&>(), key);
        data = opened ? std::move(*opened) : Json(nullptr);
      } catch (const SealedException&) {
        // A record that cannot be opened, for instance without the right key, is exported still
        // sealed.
        data = Json{{"encrypted", *blob}};
      }
      Json out = Json::object();
      out["name"] = *name;
      const auto version = element.find("version");
      out["version"] = version == element.end() ? Json(nullptr) : *version;
      out["data"] = std::move(data);
      records.push_back(std::move(out));
    }
  }
  Json download = Json::object();
  download["about"] = aboutText();
  for (auto it = answer.begin(); it != answer.end(); ++it) {
    // The sealed list is skipped because the opened records take its place below.
    if (it.key() == "records") continue;
    download[it.key()] = *it;
  }
  download["records"] = std::move(records);
  std::string text = download.dump(2, ' ', false, Json::error_handler_t::replace);
  co_return text;
}

}  // namespace quillet
