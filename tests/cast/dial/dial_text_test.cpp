/*
 * Checks the pure text side of DIAL with fixed strings, so no socket or event loop is needed. The
 * tests go from discovery to launch: the location is taken from an SSDP answer, device fields from
 * the description XML, the launch address and form body are built, and the app status is read
 * back. Most are tables of input and expected result, where an empty optional means the text was
 * refused or the field was not found. The last test covers the URL parser, which decides which
 * http addresses are accepted.
 */
#include "cast/dial/dial_text.hpp"

#include <gtest/gtest.h>

using namespace quillet;

TEST(SsdpAnswer, GivesTheDialLocationOfA200Answer) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> location;
  };
  const std::string loc = "http://192.168.77.20:60000/dd.xml";
  // Header names match in any case and values are trimmed, so "LoCaTiOn:  ... " still gives the
  // bare address. A missing ST is accepted, but an ST naming another service turns the answer
  // down. The status must be exactly 200 after HTTP/1.0 or HTTP/1.1: a missing reason phrase is
  // fine, while "2000" must not pass as a prefix match.
  const std::vector<Case> cases = {
      {"mixed-case header, no ST", "HTTP/1.1 200 OK\r\nLoCaTiOn:  " + loc + " \r\n\r\n", loc},
      {"LF only, HTTP/1.0", "HTTP/1.0 200 OK\nLOCATION: " + loc + "\n", loc},
      {"the DIAL ST",
       "HTTP/1.1 200 OK\r\nST: urn:dial-multiscreen-org:service:dial:1\r\nLocation: " + loc, loc},
      {"a later header replaces an earlier one",
       "HTTP/1.1 200 OK\r\nLocation: http://10.0.0.1/a\r\nlocation: " + loc + "\r\n", loc},
      {"status 200 alone", "  HTTP/1.1 200\r\nLocation: " + loc, loc},
      {"another service type", "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLocation: " + loc,
       std::nullopt},
      {"an https location", "HTTP/1.1 200 OK\r\nLocation: https://192.168.77.20/dd.xml",
       std::nullopt},
      {"a location without host", "HTTP/1.1 200 OK\r\nLocation: http:///dd.xml", std::nullopt},
      {"no location", "HTTP/1.1 200 OK\r\nST: urn:dial-multiscreen-org:service:dial:1\r\n",
       std::nullopt},
      {"a search, not an answer", "M-SEARCH * HTTP/1.1\r\nLocation: " + loc, std::nullopt},
      {"status 2000", "HTTP/1.1 2000 OK\r\nLocation: " + loc, std::nullopt},
      {"status 404", "HTTP/1.1 404 Not Found\r\nLocation: " + loc, std::nullopt},
      {"HTTP/2", "HTTP/2 200 OK\r\nLocation: " + loc, std::nullopt},
      {"a line starting with a colon is no header", "HTTP/1.1 200 OK\r\n:Location: x\r\n",
       std::nullopt},
      {"empty", "", std::nullopt},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports each failing row by its label.
  for (const Case& c : cases) EXPECT_EQ(ssdpDialLocation(c.text), c.location) << c.what;
}

TEST(DialDescription, ReadsTheFirstPlainElementsThroughTheEntityRule) {
  // The name mixes valid and invalid references. &#x41; and &#65; both give "A"; &#x110000; lies
  // above the last Unicode code point, &#xD800; is a surrogate and &#0; is NUL, so these three
  // vanish. &#9x; is not taken as a reference and stays as written, which leaves "Den &
  // HallAA&#9x;".
  const std::string xml =
      "<root><device><friendlyName>Den &amp; "
      "Hall&#x41;&#65;&#x110000;&#xD800;&#0;&#9x;</friendlyName>"
      "<manufacturer><b>bold</b></manufacturer><manufacturer> AMAZON.com </manufacturer>"
      "<modelName>AFT&lt;M&gt;</modelName><UDN>uuid:1234</UDN></device></root>";
  DialDescription d = parseDialDescription(xml);
  EXPECT_EQ(d.friendlyName, "Den & HallAA&#9x;");
  EXPECT_EQ(d.manufacturer, "AMAZON.com");  // the first one without "<" inside
  EXPECT_EQ(d.modelName, "AFT<M>");
  EXPECT_EQ(d.udn, "uuid:1234");
  EXPECT_TRUE(isAmazonDevice(d));
  // A description with only a manufacturer still parses, so the maker alone settles this answer.
  EXPECT_FALSE(isAmazonDevice(parseDialDescription("<manufacturer>Roku</manufacturer>")));
  // Tag names are case-sensitive: "friendlyname" does not fill friendlyName, which stays an empty
  // string.
  DialDescription empty = parseDialDescription("<friendlyname>lower case tag</friendlyname>");
  EXPECT_EQ(empty.friendlyName, "");

  struct Case {
    const char* in;
    const char* out;
  };
  // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again to "<". &#xE9;
  // comes out as the two UTF-8 bytes C3 A9, and a lone "&" is kept.
  const Case entities[] =
      {
          {"&#x41;&#65;", "AA"},  {"&#x110000;x", "x"},
          {"&#1a;", ""},  // decimal digits that do not parse in base 10
          {"&amp;lt;", "&lt;"},   {"&quot;&apos;", "\"'"},
          {"&#xE9;", "\xC3\xA9"}, {"a & b", "a & b"},
      };
  for (const Case& c : entities) EXPECT_EQ(dial::xmlText(c.in), c.out) << c.in;
}

TEST(DialRequests, ResourceBodyAndSearch) {
  EXPECT_EQ(dialAppResource("http://10.0.0.5:8060/apps"), "http://10.0.0.5:8060/apps/Quillet");
  // A trailing slash on the base must not produce "/apps//Quillet".
  EXPECT_EQ(dialAppResource("http://10.0.0.5:8060/apps/"), "http://10.0.0.5:8060/apps/Quillet");
  EXPECT_EQ(dialLaunchBody(std::nullopt, "Ab12Cd34Ef56"), "launch=Ab12Cd34Ef56");
  // An empty language counts as none, so no "lang=" field is sent.
  EXPECT_EQ(dialLaunchBody(std::string(), "Ab12Cd34Ef56"), "launch=Ab12Cd34Ef56");
  EXPECT_EQ(dialLaunchBody(std::string("pt_PT"), "T"), "lang=pt_PT&launch=T");
  // The language is form-encoded; a raw "&" would end the lang field early and start another one.
  EXPECT_EQ(dialLaunchBody(std::string("a&b c"), "T"), "lang=a%26b+c&launch=T");
  EXPECT_EQ(dial::mSearch(),
            "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
            "MX: 2\r\nST: urn:dial-multiscreen-org:service:dial:1\r\n\r\n");
}

TEST(DialAppStatus, ReadsStateTagAndCode) {
  struct Case {
    const char* what;
    std::string xml;
    std::optional<std::string> launch, screen, state;
  };
  // The screen code is trimmed and upper-cased, then checked against its alphabet. In the second
  // row the final "1" rejects the code while the launch tag T1 is still returned, so the fields
  // succeed or fail separately. The state is read outside the additional data, whereas launch and
  // screen count only inside a closed block.
  const std::vector<Case> cases = {
      {"a lower-case code with spaces",
       "<service><state> running </state><additionalData><launch> T1 </launch>"
       "<screen> k7pm2xqrht </screen></additionalData></service>",
       "T1", "K7PM2XQRHT", "running"},
      {"a code with a character outside the alphabet",
       "<additionalData><launch>T1</launch><screen>K7PM2XQRH1</screen></additionalData>", "T1",
       std::nullopt, std::nullopt},
      {"outside additional data nothing counts",
       "<launch>T1</launch><screen>K7PM2XQRHT</screen><additionalData></additionalData>",
       std::nullopt, std::nullopt, std::nullopt},
      {"an empty launch is none", "<additionalData><launch> </launch></additionalData>",
       std::nullopt, std::nullopt, std::nullopt},
      {"the shortest additional data",
       "<additionalData><launch>A</launch></additionalData><additionalData><launch>B</launch>"
       "</additionalData>",
       "A", std::nullopt, std::nullopt},
      {"unclosed additional data", "<additionalData><launch>A</launch><screen>K7PM2XQRHT</screen>",
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    DialApp app = parseDialApp(c.xml);
    EXPECT_EQ(app.launch, c.launch) << c.what;
    EXPECT_EQ(app.screen, c.screen) << c.what;
    EXPECT_EQ(app.state, c.state) << c.what;
  }
}

TEST(DialUrls, OnlyHttpWithAHost) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  // A missing or empty port means 80, while 0 and 99999 fall outside the valid range and reject
  // the URL. Hosts come back in lower case and an IPv6 host keeps its brackets. For rejected rows
  // the host and port are fillers that are not compared.
  const Case cases[] = {
      {"http://192.168.77.20:8008/apps", true, "192.168.77.20", 8008},
      {"HTTP://Box.Local/x", true, "box.local", 80},
      {"http://[::1]:9/", true, "[::1]", 9},
      {"http://user@10.0.0.1/", false, "", 0},
      {"http://10.0.0.1:0/", false, "", 0},
      {"http://10.0.0.1:99999/", false, "", 0},
      {"http://10.0.0.1:/", true, "10.0.0.1", 80},
      {"http://10.0.0.1/a b", false, "", 0},
      {"ftp://10.0.0.1/", false, "", 0},
  };
  for (const Case& c : cases) {
    std::optional<dial::HttpUrl> url = dial::parseHttpUrl(c.text);
    EXPECT_EQ(url.has_value(), c.ok) << c.text;
    // The expectation above does not stop the test, so this guard keeps an empty optional from
    // being dereferenced.
    if (url) {
      EXPECT_EQ(url->host, c.host) << c.text;
      EXPECT_EQ(url->port, c.port) << c.text;
    }
  }
}
