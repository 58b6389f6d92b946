/*
 * Builds what a test needs to drive a host by hand: its options, hello messages, a small puzzle
 * and parsed JSON. TestHost passes messages straight to the session's link handler, and FakeLink
 * answers questions by parsing its recorded texts anew each time.
 */
#include "support/host_support.hpp"

#include "puzzle/puz_writer.hpp"

namespace quillet::testing_support {

namespace {
HostSession::Options optionsOf(const HostSetup& setup,
                               const std::shared_ptr<QuietDiscovery::Log>& log) {
  HostSession::Options o;
  o.askToJoin = setup.ask;
  o.global = setup.global;
  o.lan = setup.lan;
  // The log is shared with the caller, who can still read it once the options have been handed to
  // the host.
  o.discovery = std::make_unique<QuietDiscovery>(log);
  o.bind = LanServer::Bind::loopback;
  return o;
}
}  // namespace

std::vector<std::string> FakeLink::types() const {
  std::vector<std::string> out;
  for (const std::string& text : sent) {
    std::optional<JsonDocument> doc = parsed(text);
    // A text that does not parse counts as "?", so the list keeps one item per message sent.
    out.emplace_back(doc ? std::string(doc->root()["t"].str()) : "?");
  }
  return out;
}

std::string FakeLink::last(std::string_view key) const {
  if (sent.empty()) return "";
  std::optional<JsonDocument> doc = parsed(sent.back());
  if (!doc) return "";
  const JsonValue v = doc->root()[key];
  // An empty result can mean that nothing was sent, that the text did not parse or that the field
  // has no text form.
  return v.textForm().value_or("");
}

int FakeLink::count(std::string_view t) const {
  int n = 0;
  for (const std::string& type : types()) n += type == t;
  return n;
}

// discoveryLog comes from the first base class, so it exists before HostParty is constructed with
// it. As a member of TestHost it would be made too late.
TestHost::TestHost(HostSetup setup)
    : HostParty("Hostess", 2, setup.puz, "Title", setup.requireCode,
                optionsOf(setup, discoveryLog)) {}

std::shared_ptr<FakeLink> TestHost::join(const std::string& hello, const std::string& address,
                                         std::optional<std::string> cid) {
  auto link = std::make_shared<FakeLink>(address, std::move(cid));
  _onLinkMessage(link, hello);
  return link;
}

std::string helloOf(const std::string& name, const std::string& extra) {
  // Both parts are pasted in unescaped: the name must need no JSON escapes, and `extra` has to
  // begin with its own comma.
  return R"({"t":"hello","v":4,"name":")" + name + "\"" + extra + "}";
}

std::vector<std::uint8_t> gridBytes(bool unchecked) {
  PuzContent c{.width = 3, .height = 3};
  for (char ch : std::string("AB.CDEFGH")) {
    c.cells.push_back(ch == '.' ? std::nullopt : std::optional<std::string>(std::string(1, ch)));
  }
  c.circles.assign(c.cells.size(), false);
  // In numbering order: A starts 1 across and 1 down, B 2 down, C 3 across, E 4 down (under the
  // block) and F 5 across.
  c.clues = {"a1", "d1", "d2", "a3", "d4", "a5"};
  c.title = "Grid";
  c.notes = "Some notes";
  if (unchecked) {
    GridExtras extras;
    extras.unchecked = true;
    c.extras = extras;
  }
  return ipuz::writePuz(c);
}

std::optional<JsonDocument> parsed(const std::string& text) {
  return JsonDocument::parse(text, text.size());
}

}  // namespace quillet::testing_support
