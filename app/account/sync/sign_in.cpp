/*
 * Converts the stored sign-in between its struct and JSON text. Reading is strict about the token
 * and the key, where a wrong type refuses the whole sign-in, and lenient about the flags, which
 * fall back to false.
 */
#include "account/sync/sign_in.hpp"

#include "platform/json.hpp"
#include "platform/json_parse.hpp"

namespace quillet {

Json SignIn::toJson() const {
  Json out = Json::object();
  out["v"] = 1;
  out["token"] = token;
  out["enc"] = enc;
  out["key"] = key ? Json(*key) : Json(nullptr);
  out["syncFeedLinks"] = syncFeedLinks;
  return out;
}

std::string SignIn::toText() const {
  // Invalid UTF-8 in a text is replaced rather than making the dump throw.
  return toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<SignIn> SignIn::fromText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::optional<Json> value = parseJson(*text, 16);
  if (!value || !value->is_object()) return std::nullopt;
  const auto token = value->find("token");
  if (token == value->end() || !token->is_string() ||
      token->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  SignIn out;
  out.token = token->get<std::string>();
  const auto flag = [&](const char* name) {
    const auto it = value->find(name);
    return it != value->end() && it->is_boolean() && it->get<bool>();
  };
  out.enc = flag("enc");
  out.syncFeedLinks = flag("syncFeedLinks");
  if (const auto key = value->find("key"); key != value->end() && !key->is_null()) {
    // A key of another type refuses the sign-in, while a missing or null one just leaves the key
    // unset.
    if (!key->is_string()) return std::nullopt;
    out.key = key->get<std::string>();
  }
  return out;
}

}  // namespace quillet
