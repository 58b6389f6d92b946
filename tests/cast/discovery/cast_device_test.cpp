/*
 * Checks how raw mDNS answers become Cast devices, how two records of one device merge, and which
 * local addresses are used and scanned. Packet writes an answer byte by byte; the tests hand its
 * bytes to parseCastAnswer together with a sender address, which the reader falls back on when the
 * answer settles no address. Packet keeps the header counts in step as questions and records are
 * added, so a test that wants false or split counts sets them after its last record. The remaining
 * tests need no packet and call the query, merge and address functions directly.
 */
#include "cast/discovery/cast_device.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillet;

namespace {

// Builds mDNS answers record by record.
class Packet {
 public:
  // The default flags mark an authoritative response; a test passes 0 to build a query instead.
  // The six 16-bit fields make a 12-byte header, so the first name written starts at offset 12.
  explicit Packet(std::uint16_t flags = 0x8400) {
    put16(0);
    put16(flags);
    put16(0);  // questions, patched by question()
    put16(0);  // answers, patched by record()
    put16(0);
    put16(0);
  }
  // Call this after the last question or record: those write their own running totals back at
  // offsets 4 and 6. No records are added here, so the counts may differ from what the packet
  // holds.
  void setCounts(int questions, int answers, int authority, int additional) {
    patch(4, questions);
    patch(6, answers);
    patch(8, authority);
    patch(10, additional);
  }
  std::size_t size() const { return bytes_.size(); }
  // Writes each label as a length byte and its characters, then a zero byte: "a.b" becomes 1 'a' 1
  // 'b' 0. The last label has no dot after it, so the end of the string stands in for one and the
  // next start lies past the end, which stops the loop. Label lengths are not checked against
  // DNS's limit of 63.
  void name(const std::string& dotted) {
    std::size_t at = 0;
    while (at <= dotted.size()) {
      std::size_t dot = dotted.find('.', at);
      if (dot == std::string::npos) dot = dotted.size();
      bytes_.push_back(static_cast<std::uint8_t>(dot - at));
      bytes_.insert(bytes_.end(), dotted.begin() + at, dotted.begin() + dot);
      at = dot + 1;
    }
    bytes_.push_back(0);
  }
  // A compressed name is two bytes: the top two bits set, then a 14-bit offset from the start of
  // the packet. Offset 12 gives C0 0C.
  void pointer(std::size_t to) {
    bytes_.push_back(static_cast<std::uint8_t>(0xC0 | (to >> 8)));
    bytes_.push_back(static_cast<std::uint8_t>(to & 0xFF));
  }
  void question(const std::string& dotted) {
    name(dotted);
    put16(12);
    put16(1);
    ++questions_;
    patch(4, questions_);
  }
  // A record whose owner has been written already; `data` is its raw data.
  void recordAfterOwner(int type, const std::vector<std::uint8_t>& data) {
    put16(type);
    put16(1);
    // The time to live is 32 bits wide, so it is written as two halves, here 120 seconds.
    put16(0);
    put16(120);
    put16(static_cast<int>(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    // Records are counted as answers whatever their type; only setCounts can assign them to the
    // other sections.
    ++answers_;
    patch(6, answers_);
  }
  void record(const std::string& owner, int type, const std::vector<std::uint8_t>& data) {
    name(owner);
    recordAfterOwner(type, data);
  }
  void ptr(const std::string& instance) {
    record("_googlecast._tcp.local", 12, nameBytes(instance));
  }
  void a(const std::string& owner, std::vector<std::uint8_t> address) { record(owner, 1, address); }
  void txt(const std::string& owner, const std::vector<std::string>& strings) {
    std::vector<std::uint8_t> data;
    for (const std::string& s : strings) {
      data.push_back(static_cast<std::uint8_t>(s.size()));
      data.insert(data.end(), s.begin(), s.end());
    }
    record(owner, 16, data);
  }
  void srv(const std::string& owner, int port, const std::string& target) {
    // Priority and weight are zero, then comes the port with its high byte first: 8010 is written
    // as 1F 4A. The target name follows uncompressed.
    std::vector<std::uint8_t> data = {
        0, 0, 0, 0, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)};
    std::vector<std::uint8_t> t = nameBytes(target);
    data.insert(data.end(), t.begin(), t.end());
    record(owner, 33, data);
  }
  // Borrows name() on a scratch packet whose header is cleared first, so that only the encoded
  // name is left to serve as record data.
  static std::vector<std::uint8_t> nameBytes(const std::string& dotted) {
    Packet p;
    p.bytes_.clear();
    p.name(dotted);
    return p.bytes_;
  }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  void put16(int v) {
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(v));
  }

 private:
  void patch(std::size_t at, int v) {
    bytes_[at] = static_cast<std::uint8_t>(v >> 8);
    bytes_[at + 1] = static_cast<std::uint8_t>(v);
  }
  std::vector<std::uint8_t> bytes_;
  int questions_ = 0;
  int answers_ = 0;
};

// 32 hex digits: the length that, after a hyphen at the end of an instance label, is read as the
// device id.
const std::string kHex = "0123456789abcdef0123456789abcdef";
const std::string kInstance = "Living-Room-TV-" + kHex + "._googlecast._tcp.local";

}  // namespace

// The header takes 12 bytes, the name 24 (labels of 11, 4 and 5 characters with their length
// bytes, and the closing zero), type and class 4.
TEST(CastQuestion, IsTheFortyBytesOfAPtrQuestion) {
  const std::vector<std::uint8_t> expected = {
      0,   0,   0,   0,   0,   1,   0,   0,   0,   0,   0,   0,  // header
      11,  '_', 'g', 'o', 'o', 'g', 'l', 'e', 'c', 'a', 's', 't', 4, '_',
      't', 'c', 'p', 5,   'l', 'o', 'c', 'a', 'l', 0,   0,   12,  0, 1};
  EXPECT_EQ(mdnsQuery(), expected);
  EXPECT_EQ(mdnsQuery().size(), 40u);
}

TEST(CastAnswer, AFullAnswerGivesACompleteDevice) {
  Packet p;
  p.ptr(kInstance);
  // The id key must win over the hex digits in the instance name and come out in lower case. The
  // entries with no key or no equals sign must not disturb the others.
  p.txt(kInstance,
        {"id=ABCDEF12", "md=Chromecast Ultra", "FN=Living Room", "=skipped", "noequals", "ve=05"});
  p.srv(kInstance, 8010, "abc.local");
  // Placed ahead of the matching record, so a reader that simply took the first A record would
  // report 10.0.0.9.
  p.a("other.local", {10, 0, 0, 9});
  p.a("abc.local", {192, 168, 1, 20});
  std::vector<CastDevice> devices = parseCastAnswer(p.bytes(), "192.168.1.99");
  ASSERT_EQ(devices.size(), 1u);
  const CastDevice& d = devices[0];
  EXPECT_EQ(d.id, "abcdef12");
  EXPECT_EQ(d.address, "192.168.1.20");  // the SRV target's A record, not the only-one rule
  EXPECT_EQ(d.port, 8010);
  EXPECT_EQ(d.model, "Chromecast Ultra");
  EXPECT_EQ(d.friendlyName, "Living Room");  // a capitalised key still counts
  EXPECT_EQ(d.instanceName, "Living-Room-TV");
  EXPECT_TRUE(d.complete);
  EXPECT_EQ(d.name(), "Living Room");
}

TEST(CastAnswer, IdsAddressesAndNamesFollowWhatTheAnswerHolds) {
  struct Case {
    const char* what;
    std::function<void(Packet&)> build;
    std::string id, address, instanceName;
    int port;
    bool complete;
  };
  // Rows without an SRV record expect port 8009. The expected id is the 32 hex digits at the end
  // of the label where they exist, otherwise the whole label in lower case.
  const std::vector<Case> cases = {
      {"a PTR and one A record: that address, port 8009, incomplete",
       [](Packet& p) {
         p.ptr(kInstance);
         // The owner matches nothing else in the packet; the address counts because it is the only
         // one.
         p.a("whatever.local", {192, 168, 1, 30});
       },
       kHex, "192.168.1.30", "Living-Room-TV", 8009, false},
      {"no A record: the sender", [](Packet& p) { p.ptr("Kitchen._googlecast._tcp.local"); },
       "kitchen", "192.168.1.99", "Kitchen", 8009, false},
      {"two A records and no SRV: the sender",
       [](Packet& p) {
         p.ptr("Den._googlecast._tcp.local");
         p.a("x.local", {10, 0, 0, 1});
         p.a("y.local", {10, 0, 0, 2});
       },
       "den", "192.168.1.99", "Den", 8009, false},
      {"hex digits are read from the lower-case label",
       [](Packet& p) { p.ptr("Tv-0123456789ABCDEF0123456789ABCDEF._googlecast._tcp.local"); }, kHex,
       "192.168.1.99", "Tv", 8009, false},
      {"a hyphen and 31 digits are no id",
       [](Packet& p) { p.ptr("Tv-0123456789abcdef0123456789abcde._googlecast._tcp.local"); },
       "tv-0123456789abcdef0123456789abcde", "192.168.1.99", "Tv-0123456789abcdef0123456789abcde",
       8009, false},
      {"TXT and SRV without PTR still make the instance; a TXT without keys is not complete",
       [](Packet& p) {
         p.txt("Hall._googlecast._tcp.local", {"junk"});
         // The port comes from this record, but its target has no A record, so the address is
         // still the sender's.
         p.srv("Hall._googlecast._tcp.local", 9000, "hall.local");
       },
       "hall", "192.168.1.99", "Hall", 9000, false},
      {"a PTR of another service is not an instance",
       [](Packet& p) {
         p.record("_airplay._tcp.local", 12, Packet::nameBytes("Box._airplay._tcp.local"));
       },
       "", "", "", 0, false},
  };
  for (const Case& c : cases) {
    Packet p;
    c.build(p);
    std::vector<CastDevice> devices = parseCastAnswer(p.bytes(), "192.168.1.99");
    // An empty id marks a row that expects no device; its other columns are not compared.
    if (c.id.empty()) {
      EXPECT_TRUE(devices.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(devices.size(), 1u) << c.what;
    EXPECT_EQ(devices[0].id, c.id) << c.what;
    EXPECT_EQ(devices[0].address, c.address) << c.what;
    EXPECT_EQ(devices[0].instanceName, c.instanceName) << c.what;
    EXPECT_EQ(devices[0].port, c.port) << c.what;
    EXPECT_EQ(devices[0].complete, c.complete) << c.what;
  }
}

TEST(CastAnswer, RefusesQueriesShortPacketsAndTooManyRecords) {
  Packet query(0x0000);
  query.ptr(kInstance);
  EXPECT_TRUE(parseCastAnswer(query.bytes(), "10.0.0.1").empty());
  std::vector<std::uint8_t> shortOne(11, 0);
  // Sets the response flag, so that the packet is refused for being one byte short of a header and
  // not for being a query.
  shortOne[2] = 0x84;
  EXPECT_TRUE(parseCastAnswer(shortOne, "10.0.0.1").empty());

  // 256 records in total are read; 257 are refused whole.
  for (int total : {256, 257}) {
    Packet p;
    p.ptr("First._googlecast._tcp.local");
    // Starts at 1 because the PTR record is the first of the total.
    for (int i = 1; i < total; ++i) p.a("filler.local", {10, 0, 0, 1});
    // Splits the total over three sections, 156 + 50 + 50 for 256, so the limit has to apply to
    // their sum and not to the answers alone.
    p.setCounts(0, total - 100, 50, 50);
    std::vector<CastDevice> devices = parseCastAnswer(p.bytes(), "10.0.0.1");
    EXPECT_EQ(devices.size(), total == 256 ? 1u : 0u) << total;
  }
}

TEST(CastAnswer, APointerLoopEndsTheReadingAndKeepsWhatCameBefore) {
  Packet p;
  p.ptr("Before._googlecast._tcp.local");
  const std::size_t loopAt = p.size();
  p.pointer(loopAt);  // an owner name that points at itself
  p.put16(1);
  // The pointer and type were written without record(), so the header still says one answer; with
  // 2 the reader goes on into the looping name.
  p.setCounts(0, 2, 0, 0);
  std::vector<CastDevice> devices = parseCastAnswer(p.bytes(), "10.0.0.1");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].id, "before");

  // Truncated at every length, a full answer never fails and never invents a device.
  Packet full;
  full.ptr(kInstance);
  full.txt(kInstance, {"fn=Den"});
  full.srv(kInstance, 8009, "den.local");
  full.a("den.local", {10, 0, 0, 5});
  // Runs from the empty packet to the whole one. A cut inside the instance name must not yield a
  // device with a shortened id, hence the check on kHex.
  for (std::size_t n = 0; n <= full.bytes().size(); ++n) {
    std::vector<std::uint8_t> cut(full.bytes().begin(), full.bytes().begin() + n);
    std::vector<CastDevice> some = parseCastAnswer(cut, "10.0.0.1");
    ASSERT_LE(some.size(), 1u);
    if (!some.empty()) {
      EXPECT_EQ(some[0].id, kHex);
    }
  }
}

TEST(CastAnswer, CompressedNamesAreFollowed) {
  Packet p;
  p.question("_googlecast._tcp.local");
  const std::size_t service = 12;  // the question's name
  p.pointer(service);
  p.recordAfterOwner(12, [] {
    // The label "Box" followed by a pointer to offset 12 spells out the full instance name, so the
    // reader needs the whole packet and not just the record's data.
    std::vector<std::uint8_t> data = {3, 'B', 'o', 'x', 0xC0, 12};
    return data;
  }());
  std::vector<CastDevice> devices = parseCastAnswer(p.bytes(), "10.0.0.1");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].id, "box");
  EXPECT_EQ(devices[0].instanceName, "Box");
}

TEST(CastDevice, MergingKeepsACompleteRecordAndFillsMissingTexts) {
  CastDevice known{"id1", "10.0.0.1", 8009, "Ultra", "Den", "Den-1", true};
  CastDevice partial{"id1", "10.0.0.2", 8009, "", "", "", false};
  // An incomplete record changes nothing in a complete one, not even the differing address.
  EXPECT_EQ(known.mergedWith(partial), known);
  CastDevice newer{"id1", "10.0.0.3", 8010, "", "Den TV", "", true};
  CastDevice merged = known.mergedWith(newer);
  // Address, port and friendly name come from the newer complete record; the model and instance
  // name, empty there, are kept from the known one.
  EXPECT_EQ(merged, (CastDevice{"id1", "10.0.0.3", 8010, "Ultra", "Den TV", "Den-1", true}));
  EXPECT_FALSE(known.sameAs(merged));
  EXPECT_TRUE(merged.sameAs(merged));
  EXPECT_EQ(merged.text(), "Den TV (Ultra) 10.0.0.3:8010");
  EXPECT_EQ((CastDevice{"x", "1.2.3.4", 8009, "", "", "", true}).name(), "Chromecast");
}

TEST(CastInterfaces, UsableAddressesAndScanTargets) {
  struct Case {
    const char* address;
    bool usable;
    bool scanned;
  };
  // The 172 rows stand on both sides of the private range, which runs from 172.16 to 172.31. A
  // public address is usable but not scanned.
  const Case cases[] = {
      {"192.168.1.7", true, true},  {"10.20.30.40", true, true},      {"172.16.0.5", true, true},
      {"172.31.255.1", true, true}, {"172.32.0.1", true, false},      {"172.15.0.1", true, false},
      {"8.8.8.8", true, false},     {"127.0.0.1", false, false},      {"169.254.3.4", false, false},
      {"fe80::1", false, false},    {"not an address", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(castInterfaceUsable(c.address), c.usable) << c.address;
    EXPECT_EQ(castScanPrivate(c.address), c.scanned) << c.address;
  }

  // Two addresses in the same /24 network give one list: 254 hosts less both own addresses. The
  // public address adds no targets.
  std::vector<std::string> targets = castScanTargets({"192.168.1.7", "8.8.8.8", "192.168.1.9"});
  ASSERT_EQ(targets.size(), 252u);  // .1 to .254 without the two own addresses
  EXPECT_EQ(targets.front(), "192.168.1.1");
  EXPECT_EQ(targets.back(), "192.168.1.254");
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "192.168.1.7"), 0);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "192.168.1.9"), 0);
  // Separate networks add up, each without its own address. The 10.x address brings in only its
  // /24, not the whole private range.
  EXPECT_EQ(castScanTargets({"10.1.2.3", "192.168.5.5"}).size(), 253u + 253u);
}
