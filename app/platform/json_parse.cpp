/*
 * Builds a Json value from the parser's callbacks. Scalars and opening brackets go through one
 * placement step, which puts the value in the innermost open container or at the root. An opening
 * bracket also pushes a frame for the placed container, and its closing bracket pops it. A
 * callback that returns false stops the parse, and the partial tree is dropped.
 */
#include "platform/json_parse.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/json.hpp"

namespace quillet {

namespace {

// Builds the document like nlohmann's own DOM parser, but appends object members
// directly to the ordered map's storage and finds duplicates through a hash index.
class Builder : public nlohmann::json_sax<Json> {
 public:
  explicit Builder(std::size_t maxDepth) : maxDepth_(maxDepth) {}

  Json root;
  bool failed = false;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override { return fail(); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return fail();
  }

 private:
  using Members = std::vector<std::pair<const std::string, Json>>;

  struct Frame {
    // Points into the parent's storage; the parent gains no child until this frame is popped, so
    // its vector cannot reallocate meanwhile.
    Json* value;
    std::unordered_map<std::string, std::size_t> index;  // objects only
  };

  bool fail() {
    failed = true;
    return false;
  }

  // Places `v` in the open container (or as the root) and returns where it went.
  Json* place(Json&& v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Frame& top = stack_.back();
    if (top.value->is_array()) {
      top.value->get_ptr<Json::array_t*>()->push_back(std::move(v));
      return &top.value->get_ptr<Json::array_t*>()->back();
    }
    Members& members = *top.value->get_ptr<Json::object_t*>();
    // The index holds positions because pointers would dangle when the vector grows. For
    // {"a":1,"b":2,"a":3} the third key finds position 0, giving a = 3, then b = 2.
    auto [it, added] = top.index.try_emplace(key_, members.size());
    if (!added) {
      members[it->second].second = std::move(v);
      return &members[it->second].second;
    }
    members.emplace_back(key_, std::move(v));
    return &members.back().second;
  }

  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }

  bool open(Json&& container) {
    // Empty containers count too: with a limit of 2, [[1]] passes, but the third bracket of [[[]]]
    // meets two frames and fails.
    if (stack_.size() >= maxDepth_) return fail();
    stack_.push_back(Frame{place(std::move(container)), {}});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  std::size_t maxDepth_;
  std::vector<Frame> stack_;
  // Name for the next member; a container is placed under it before its own keys overwrite it.
  std::string key_;
};

}  // namespace

std::optional<Json> parseJson(std::string_view text, std::size_t maxDepth) {
  Builder builder(maxDepth);
  // The last two arguments refuse trailing text after the value, and comments.
  bool ok = Json::sax_parse(text.begin(), text.end(), &builder,
                            nlohmann::detail::input_format_t::json, true, false);
  if (!ok || builder.failed) return std::nullopt;
  return std::move(builder.root);
}

}  // namespace quillet
