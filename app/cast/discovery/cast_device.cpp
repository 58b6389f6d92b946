/*
 * Writes the mDNS question for Google Cast devices, turns an answer packet into CastDevice values,
 * and lists the addresses to scan on private networks. parseCastAnswer runs a packet through three
 * stages: Reader decodes names and numbers, readRecords sorts the records into a Gathered, and
 * buildDevices joins them into one device per instance. Records refer to each other by name in any
 * order, so nothing is joined until reading has ended, and owner names are keyed in ASCII lower
 * case. A malformed record ends the reading but keeps what came before it.
 */
#include "cast/discovery/cast_device.hpp"

#include <arpa/inet.h>

#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/ordered_set.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

using text::appendUtf8;
using text::isValidUtf8;
using text::nextCodePoint;
using text::toLower;

namespace {

constexpr std::string_view kService = "_googlecast._tcp.local";
// The leading dot demands something before the service name, so the bare service name does not
// match as an instance.
constexpr std::string_view kSuffix = "._googlecast._tcp.local";

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Changes A to Z and no other byte, whatever the locale, so the length stays the same.
// buildDevices relies on that when it cuts the received spelling by the length of the lower-case
// label.
std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A structural fault of the answer: reading stops, what was gathered stays.
struct BadAnswer {};

// A view of the packet, which must outlive it. u16 and name check their bounds and throw
// BadAnswer; text and at do not, so their callers must have checked the range first.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  unsigned u16(std::size_t at) const {
    if (at + 2 > bytes_.size()) throw BadAnswer{};
    // Network byte order: the bytes 0x01 0x2C give 300.
    return (unsigned{bytes_[at]} << 8) | bytes_[at + 1];
  }

  // Reads the (possibly compressed) name at `at`; `at` moves past it.
  std::string name(std::size_t& at) const {
    Decoded d = decode(at, cast::maxNameSteps);
    at = d.after;
    return std::move(d.text);
  }

  std::string_view text(std::size_t at, std::size_t len) const {
    return {reinterpret_cast<const char*>(bytes_.data() + at), len};
  }
  std::uint8_t at(std::size_t i) const { return bytes_[i]; }

 private:
  // The steps are kept with the text so that a name taken from the cache still counts against the
  // budget of whoever points to it.
  struct Decoded {
    std::string text;
    int steps = 0;          // labels and pointers walked
    std::size_t after = 0;  // where the name ends in place
  };

  // The name at `pos` in at most `budget` steps. The name a pointer leads to is kept by
  // its offset: records whose owners share a long chain of pointers walk it once.
  Decoded decode(std::size_t pos, int budget) const {
    Decoded d;
    for (;;) {
      if (pos >= bytes_.size()) throw BadAnswer{};  // bad name
      const unsigned len = bytes_[pos];
      if (len == 0) {
        d.after = pos + 1;
        return d;
      }
      // Labels and pointers draw on the same budget, which also bounds the recursion through
      // pointed. A pointer to itself has one step less at each turn and ends here instead of
      // looping for ever.
      if (++d.steps > budget) throw BadAnswer{};  // bad name
      // Two set top bits mark a pointer, and the other 14 bits are an offset from the start of the
      // packet: 0xC0 0x0C leads to offset 12.
      if ((len & 0xC0) == 0xC0) {
        if (pos + 1 >= bytes_.size()) throw BadAnswer{};  // bad pointer
        const std::size_t target = ((len & 0x3F) << 8) | bytes_[pos + 1];
        const Decoded* rest = pointed(target, budget - d.steps);
        if (!rest->text.empty()) {
          if (!d.text.empty()) d.text += '.';
          d.text += rest->text;
        }
        d.steps += rest->steps;
        // A pointer ends the name, so reading goes on after its two bytes, not where the target
        // ends.
        d.after = pos + 2;
        return d;
      }
      if (pos + 1 + len > bytes_.size()) throw BadAnswer{};  // bad label
      if (!d.text.empty()) d.text += '.';
      const std::string_view label(reinterpret_cast<const char*>(bytes_.data() + pos + 1), len);
      if (isValidUtf8(label)) {
        d.text.append(label);
      } else {
        d.text += cast::lossyUtf8(label);
      }
      pos += 1 + len;
    }
  }

  // The name a pointer to `target` leads to, within `budget` steps.
  const Decoded* pointed(std::size_t target, int budget) const {
    if (auto it = names_.find(target); it != names_.end()) {
      // Refuses a cached name just where decoding it afresh would have run out of steps, so the
      // result does not depend on which record was read first.
      if (it->second.steps > budget) throw BadAnswer{};  // bad name
      return &it->second;
    }
    Decoded d = decode(target, budget);
    // Stored only once fully decoded, so a loop never finds itself in the cache. Elements of an
    // unordered_map keep their address when it grows, which keeps the returned pointer valid.
    return &names_.emplace(target, std::move(d)).first->second;
  }

  std::span<const std::uint8_t> bytes_;
  mutable std::unordered_map<std::size_t, Decoded> names_;
};

// What the records said, keyed by lower-case owner name. For a repeated owner the later TXT, SRV
// or A record replaces the earlier one, while the first spelling received is kept.
struct Gathered {
  InsertionOrderedSet instances;
  std::map<std::string, std::string> spelled;  // lower case → as received
  std::map<std::string, std::map<std::string, std::string>> txt;
  std::map<std::string, std::pair<int, std::string>> srv;
  std::map<std::string, std::string> a;  // owner (lower case) → dotted address

  void addInstance(const std::string& received) {
    std::string lower = asciiLower(received);
    instances.insert(lower);
    spelled.emplace(lower, received);
  }
};

// Needs four readable bytes at `at`; readRecords makes sure of that by its length checks.
std::string dotted(const Reader& r, std::size_t at) {
  return std::to_string(r.at(at)) + '.' + std::to_string(r.at(at + 1)) + '.' +
         std::to_string(r.at(at + 2)) + '.' + std::to_string(r.at(at + 3));
}

void readRecords(const Reader& r, Gathered& g) {
  if (r.size() < 12) return;
  // The top flag bit marks a response. Queries, such as the one mdnsQuery builds, have it clear
  // and are ignored.
  if ((r.u16(2) & 0x8000) == 0) return;
  const unsigned questions = r.u16(4);
  // The answer, authority and additional sections are read as one run, since the records that
  // describe a device may be in any of them.
  const unsigned records = r.u16(6) + r.u16(8) + r.u16(10);
  if (records > static_cast<unsigned>(cast::maxRecords)) return;
  try {
    std::size_t pos = 12;
    for (unsigned q = 0; q < questions; ++q) {
      r.name(pos);
      // Skips the type and class that follow each question's name.
      pos += 4;
    }
    for (unsigned i = 0; i < records; ++i) {
      const std::string received = r.name(pos);
      const std::string owner = asciiLower(received);
      // Ten fixed bytes follow the owner: type, class, time to live and, at offset 8, the data
      // length.
      if (pos + 10 > r.size()) return;
      const unsigned type = r.u16(pos);
      const std::size_t length = r.u16(pos + 8);
      const std::size_t data = pos + 10;
      if (data + length > r.size()) return;
      if (type == 12 && owner == kService) {
        // A copy, because the name may end in a pointer; pos moves on by the declared length
        // instead.
        std::size_t at = data;
        g.addInstance(r.name(at));
      } else if (type == 1 && length == 4) {
        g.a[owner] = dotted(r, data);
      } else if (type == 16 && endsWith(owner, kSuffix)) {
        std::map<std::string, std::string> keys;
        std::size_t at = data;
        const std::size_t end = data + length;
        while (at < end) {
          const std::size_t n = r.at(at);
          // An entry that claims more bytes than the record has ends the loop; the keys read so
          // far are still stored.
          if (at + 1 + n > end) break;
          std::string entry = cast::lossyUtf8(r.text(at + 1, n));
          const std::size_t eq = entry.find('=');
          // "fn=Den" gives the key "fn" with the value "Den". An entry with no "=" or nothing
          // before it is dropped, and a later duplicate of a key wins.
          if (eq != std::string::npos && eq >= 1)
            keys[asciiLower(entry.substr(0, eq))] = entry.substr(eq + 1);
          at += 1 + n;
        }
        g.txt[owner] = std::move(keys);
        g.addInstance(received);
      } else if (type == 33 && length >= 7 && endsWith(owner, kSuffix)) {
        std::size_t at = data + 6;
        std::string target = asciiLower(r.name(at));
        g.srv[owner] = {static_cast<int>(r.u16(data + 4)), std::move(target)};
        g.addInstance(received);
      }
      // Counts from the declared length, so record types not handled above are stepped over too.
      pos = data + length;
    }
  } catch (const BadAnswer&) {
  }
}

bool isLowerHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The 32 hexadecimal digits after a final "-" of `label`, or none.
std::optional<std::string> hexTail(const std::string& label) {
  // Needs the dash and 32 digits: a label of 43 characters must have its dash at index 10.
  // Upper-case digits do not match, so the label has to be lower-cased already, as buildDevices
  // does.
  if (label.size() < 33 || label[label.size() - 33] != '-') return std::nullopt;
  std::string tail = label.substr(label.size() - 32);
  for (char c : tail)
    if (!isLowerHex(c)) return std::nullopt;
  return tail;
}

// Makes one device per instance, filling gaps when its TXT or SRV record did not arrive. The id
// comes from the TXT record, else from the hexadecimal tail, else from the whole label.
std::vector<CastDevice> buildDevices(const Gathered& g, const std::string& source) {
  std::vector<CastDevice> out;
  for (const std::string& instance : g.instances) {
    // A PTR record may name something outside the service; cutting the suffix off such a name
    // would be wrong.
    if (!endsWith(instance, kSuffix)) continue;
    const std::string label = instance.substr(0, instance.size() - kSuffix.size());
    auto spelledIt = g.spelled.find(instance);
    std::string spelled = spelledIt != g.spelled.end() ? spelledIt->second : instance;
    // The received spelling has the same byte length as its ASCII lower-case form.
    spelled = spelled.substr(0, std::min(spelled.size(), label.size()));
    static const std::map<std::string, std::string> none;
    auto txtIt = g.txt.find(instance);
    const std::map<std::string, std::string>& txt = txtIt != g.txt.end() ? txtIt->second : none;
    auto srvIt = g.srv.find(instance);
    const std::optional<std::string> hex = hexTail(label);

    CastDevice d;
    if (auto id = txt.find("id"); id != txt.end())
      d.id = toLower(id->second);
    else
      d.id = hex ? *hex : label;
    // Drops the dash and the 32 digits from the shown name, so "Den-" with its digits becomes
    // "Den".
    if (hex) spelled = spelled.substr(0, spelled.size() >= 33 ? spelled.size() - 33 : 0);
    std::optional<std::string> address;
    if (srvIt != g.srv.end())
      if (auto a = g.a.find(srvIt->second.second); a != g.a.end()) address = a->second;
    // Without a match through the SRV target, a lone A record is taken to belong to the device.
    // With several there is no telling which, so the packet's source is used.
    if (!address && g.a.size() == 1) address = g.a.begin()->second;
    d.address = address ? *address : source;
    d.port = srvIt != g.srv.end() ? srvIt->second.first : cast::castPort;
    if (auto md = txt.find("md"); md != txt.end()) d.model = puz::cleanText(md->second, 40);
    if (auto fn = txt.find("fn"); fn != txt.end()) d.friendlyName = puz::cleanText(fn->second, 60);
    d.instanceName = puz::cleanText(spelled, 60);
    // Looks at TXT and SRV alone; an address filled in from the source does not make the device
    // incomplete. mergedWith depends on this flag.
    d.complete = !txt.empty() && srvIt != g.srv.end();
    out.push_back(std::move(d));
  }
  return out;
}

std::optional<std::uint32_t> ipv4(const std::string& address) {
  in_addr a{};
  if (inet_pton(AF_INET, address.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

}  // namespace

namespace cast {

std::string lossyUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t pos = 0;
  while (pos < bytes.size()) appendUtf8(out, nextCodePoint(bytes, pos));
  return out;
}

}  // namespace cast

std::string CastDevice::name() const {
  if (!friendlyName.empty()) return friendlyName;
  if (!instanceName.empty()) return instanceName;
  return "Chromecast";
}

// Compares the name as shown, so a changed instanceName goes unnoticed while a friendlyName hides
// it.
bool CastDevice::sameAs(const CastDevice& other) const {
  return id == other.id && name() == other.name() && address == other.address &&
         port == other.port && model == other.model && complete == other.complete;
}

// A complete device is not overwritten by an incomplete answer. Otherwise address, port and
// completeness come from the newer one, and its empty texts fall back to the older ones. The ids
// are not compared: the caller must pair answers of the same device.
CastDevice CastDevice::mergedWith(const CastDevice& newer) const {
  if (complete && !newer.complete) return *this;
  CastDevice out;
  out.id = id;
  out.address = newer.address;
  out.port = newer.port;
  out.complete = newer.complete;
  out.friendlyName = newer.friendlyName.empty() ? friendlyName : newer.friendlyName;
  out.model = newer.model.empty() ? model : newer.model;
  out.instanceName = newer.instanceName.empty() ? instanceName : newer.instanceName;
  return out;
}

std::string CastDevice::text() const {
  return name() + " (" + model + ") " + address + ":" + std::to_string(port);
}

std::vector<std::uint8_t> mdnsQuery() {
  // The twelve header bytes are zero apart from the question count of 1.
  std::vector<std::uint8_t> q = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  for (std::string_view label : {"_googlecast", "_tcp", "local"}) {
    q.push_back(static_cast<std::uint8_t>(label.size()));
    q.insert(q.end(), label.begin(), label.end());
  }
  q.push_back(0);
  // Asks for type 12 (PTR) in class 1 (Internet), the type readRecords accepts for the service
  // name. The whole query is 40 bytes.
  q.insert(q.end(), {0, 12, 0, 1});
  return q;
}

// A BadAnswer is absorbed in readRecords and leaves a partial list; any other exception, such as a
// failed allocation, gives an empty one.
std::vector<CastDevice> parseCastAnswer(std::span<const std::uint8_t> bytes,
                                        const std::string& source) {
  try {
    Reader reader(bytes);
    Gathered gathered;
    readRecords(reader, gathered);
    return buildDevices(gathered, source);
  } catch (...) {
    return {};
  }
}

bool castInterfaceUsable(const std::string& address) {
  std::optional<std::uint32_t> a = ipv4(address);
  if (!a) return false;
  if ((*a >> 24) == 127) return false;
  // 0xA9FE is 169.254, the link-local range.
  if ((*a >> 16) == 0xA9FE) return false;
  return true;
}

bool castScanPrivate(const std::string& address) {
  std::optional<std::uint32_t> a = ipv4(address);
  if (!a) return false;
  const unsigned first = *a >> 24, second = (*a >> 16) & 0xFF;
  return first == 10 || (first == 172 && second >= 16 && second <= 31) ||
         (first == 192 && second == 168);
}

std::vector<std::string> castScanTargets(const std::vector<std::string>& ownAddresses) {
  std::set<std::string> own(ownAddresses.begin(), ownAddresses.end());
  InsertionOrderedSet targets;
  for (const std::string& address : ownAddresses) {
    if (!castScanPrivate(address)) continue;
    // The dereference relies on castScanPrivate having parsed the same text.
    const std::uint32_t net = *ipv4(address) & 0xFFFFFF00u;
    for (std::uint32_t host = 1; host <= 254; ++host) {
      const std::uint32_t v = net | host;
      std::string text = std::to_string(v >> 24) + '.' + std::to_string((v >> 16) & 0xFF) + '.' +
                         std::to_string((v >> 8) & 0xFF) + '.' + std::to_string(v & 0xFF);
      // Leaves out the addresses of all own interfaces, not just the current one; two interfaces
      // in one network add each target once.
      if (!own.contains(text)) targets.insert(std::move(text));
    }
  }
  return std::vector<std::string>(targets.begin(), targets.end());
}

}  // namespace quillet
