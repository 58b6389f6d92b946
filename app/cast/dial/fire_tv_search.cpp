/*
 * Finds Fire TVs on the local network and opens the program's app on one of them. A running search
 * sends M-SEARCH datagrams again and again, and an answer has to pass heard, a bounded queue and
 * describeFireTv before its TV enters the map that tvs lists. A launch posts a fresh tag to the
 * TV's app resource, then polls that resource until the status repeats the tag together with a
 * screen code. Descriptions in flight carry a generation number and a lifetime token, so results
 * that come after a stop or the destructor are dropped.
 */
#include "cast/dial/fire_tv_search.hpp"

#include <algorithm>

#include "cast/caster/screen_code.hpp"
#include "cast/dial/dial_text.hpp"
#include "platform/http.hpp"
#include "platform/text.hpp"
#include "platform/udp.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

using text::toLower;

namespace {

constexpr std::size_t maxDatagram = 4096;

const char* problemName(FireTvProblem p) {
  switch (p) {
    case FireTvProblem::unreachable:
      return "unreachable";
    case FireTvProblem::notStarted:
      return "notStarted";
    case FireTvProblem::noCode:
      return "noCode";
  }
  // Only a value outside the three enumerators gets here.
  return "";
}

// The URL's host is the address `sender` itself.
bool namesSender(const dial::HttpUrl& url, const std::string& sender) {
  // This compares text, so a host name that resolves to the sender does not match; the URL must
  // spell the same address.
  return url.host == sender;
}

}  // namespace

std::string FireTv::appResource() const {
  return dialAppResource(appUrl);
}

// The text is built once and kept, because what() hands out a pointer into it.
FireTvLaunchFailed::FireTvLaunchFailed(FireTvProblem problem)
    : problem_(problem),
      text_(std::string("FireTvLaunchFailed(FireTvProblem.") + problemName(problem) + ")") {}

namespace dial {

Task<Response> request(std::string method, std::string url, std::optional<std::string> body,
                       bool withOrigin, Timing timing) {
  http::Limits limits;
  limits.connect = timing.connect;
  limits.headers = timing.head;
  limits.idle = timing.idle;
  http::HttpGet client("", limits);
  http::Request r;
  r.method = std::move(method);
  r.address = std::move(url);
  if (withOrigin) r.headers.emplace_back("Origin", origin);
  if (body) {
    r.body = std::move(*body);
    r.contentType = "text/plain";
  }
  http::Head head = co_await client.open(std::move(r));
  Response response;
  response.status = head.status;
  response.appUrl = head.header("Application-URL");
  std::string bytes;
  // The size is tested before each read, so the body can pass maxBody by part of one chunk: at
  // 65,536 bytes another chunk is still read, at 65,537 reading stops.
  while (bytes.size() <= maxBody) {
    std::optional<std::vector<std::uint8_t>> chunk = co_await client.next();
    if (!chunk) break;
    bytes.append(chunk->begin(), chunk->end());
  }
  client.close();
  // Decoding waits until the chunks are joined, so a character split between two chunks is still
  // read whole.
  response.body = cast::lossyUtf8(bytes);
  co_return response;
}

Task<std::optional<FireTv>> describeFireTv(std::string location, std::string sender,
                                           Timing timing) {
  std::optional<HttpUrl> where = parseHttpUrl(location);
  if (!where || !namesSender(*where, sender)) co_return std::nullopt;
  std::optional<Response> described;
  try {
    described = co_await request("GET", location, std::nullopt, false, timing);
  } catch (const std::exception&) {
    described.reset();
  }
  if (!described || described->status != 200 || !described->appUrl) co_return std::nullopt;
  std::optional<HttpUrl> appUrl = parseHttpUrl(*described->appUrl);
  // The application must live on the device that answered.
  if (!appUrl || appUrl->host != where->host) co_return std::nullopt;
  DialDescription d = parseDialDescription(described->body);
  if (!isAmazonDevice(d)) co_return std::nullopt;
  FireTv tv;
  tv.appUrl = appUrl->text;
  std::optional<Response> app;
  try {
    // Whatever status comes back keeps the TV in the list; anything but 200 only leaves
    // `installed` false. A request that throws drops the TV.
    app = co_await request("GET", tv.appResource(), std::nullopt, true, timing);
  } catch (const std::exception&) {
    app.reset();
  }
  if (!app) co_return std::nullopt;
  tv.installed = app->status == 200;
  // The id is the key in found_. Without a UDN the location takes its place, so devices that give
  // none do not share an empty key.
  tv.id = d.udn.empty() ? location : d.udn;
  tv.name = puz::cleanText(d.friendlyName, 60);
  if (tv.name.empty()) tv.name = "Fire TV";
  tv.model = puz::cleanText(d.modelName, 40);
  co_return tv;
}

Task<std::optional<std::string>> waitForScreenCode(std::string resource, std::string tag,
                                                   Timing timing) {
  const auto deadline = std::chrono::steady_clock::now() + timing.codeDeadline;
  for (;;) {
    std::optional<Response> status;
    try {
      status = co_await request("GET", resource, std::nullopt, true, timing);
    } catch (const std::exception&) {
      status.reset();
    }
    if (status && status->status == 200) {
      DialApp app = parseDialApp(status->body);
      // The tag ties the status to this launch: a screen code left by an earlier launch comes with
      // another tag and is passed over. An absent tag compares unequal too.
      if (app.launch == tag && app.screen) co_return *app.screen;
    }
    // Gives up when the next poll would start at or after the deadline. With the default waits, a
    // check at 18.5 s sleeps and asks again, while one at 19 s returns none.
    if (std::chrono::steady_clock::now() + timing.poll >= deadline) co_return std::nullopt;
    co_await delay(timing.poll);
  }
}

Task<std::string> launchOnFireTv(FireTv tv, std::optional<std::string> lang, Timing timing) {
  const std::string tag = newCastTag();
  std::optional<Response> launched;
  try {
    launched = co_await request("POST", tv.appResource(), dialLaunchBody(lang, tag), true, timing);
  } catch (const std::exception&) {
    launched.reset();
  }
  if (!launched) throw FireTvLaunchFailed(FireTvProblem::unreachable);
  if (launched->status != 200 && launched->status != 201)
    throw FireTvLaunchFailed(FireTvProblem::notStarted);
  std::optional<std::string> code = co_await waitForScreenCode(tv.appResource(), tag, timing);
  if (!code) throw FireTvLaunchFailed(FireTvProblem::noCode);
  co_return *code;
}

}  // namespace dial

std::unique_ptr<FireTvSearch> FireTvSearch::create(dial::SearchOptions options) {
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<FireTvSearch>(new FireTvSearch(std::move(options)));
}

FireTvSearch::FireTvSearch(dial::SearchOptions options) : options_(std::move(options)) {}

FireTvSearch::~FireTvSearch() {
  // The token ends first, so a description that resumes later returns before it touches any
  // member.
  lifetime_.end();
  stop();
}

std::vector<FireTv> FireTvSearch::tvs() const {
  std::vector<FireTv> out;
  for (const auto& [id, tv] : found_) out.push_back(tv);
  // found_ is ordered by id and the sort is stable, so TVs with equal names keep the same order
  // from call to call.
  std::stable_sort(out.begin(), out.end(), [](const FireTv& a, const FireTv& b) {
    return toLower(a.name) < toLower(b.name);
  });
  return out;
}

void FireTvSearch::start() {
  if (disposed_) return;
  settleTimer_.start(options_.settle, [this] { changed_.emit(); });
  changed_.emit();
  // A start during a run keeps the sockets and the TVs already found. Emptying seen_ lets known
  // locations be described again, and the ask schedule begins anew.
  if (running_) {
    seen_.clear();
    waiting_.clear();
    askTimer_.cancel();
    asked_ = 0;
    mSearch();
    return;
  }
  running_ = true;
  openSockets(++generation_);
}

void FireTvSearch::openSockets(int g) {
  std::vector<cast::CastInterface> interfaces =
      options_.interfaces ? options_.interfaces() : std::vector<cast::CastInterface>();
  auto listenOn = [this](UdpSocket& socket) {
    socket.listen([this](std::string_view bytes, const std::string& from) { heard(bytes, from); },
                  maxDatagram);
  };
  for (const cast::CastInterface& i : interfaces) {
    if (!castInterfaceUsable(i.address)) continue;
    try {
      auto socket = std::make_unique<UdpSocket>(i.address, 0, false);
      if (generation_ != g) return;
      socket->setMulticastInterface(i.address);
      socket->setMulticastHops(2);
      listenOn(*socket);
      sockets_.push_back(std::move(socket));
    } catch (const UdpError&) {
    }
  }
  // With no socket on a usable interface, one on the wildcard address leaves the choice of
  // interface to the system.
  if (sockets_.empty() && generation_ == g) {
    try {
      auto socket = std::make_unique<UdpSocket>("0.0.0.0", 0, false);
      listenOn(*socket);
      sockets_.push_back(std::move(socket));
    } catch (const UdpError&) {
    }
  }
  if (generation_ == g) mSearch();
}

void FireTvSearch::mSearch() {
  if (!running_) return;
  const std::string datagram = dial::mSearch();
  for (const auto& socket : sockets_) socket->sendTo(options_.group, options_.port, datagram);
  const std::size_t step = static_cast<std::size_t>(asked_);
  ++asked_;
  // The index is the number of asks made before this one. By default the waits are 1, 2 and 4
  // seconds, then 15 seconds each time until stop cancels the timer.
  const std::chrono::milliseconds wait =
      step < options_.schedule.size() ? options_.schedule[step] : options_.every;
  askTimer_.start(wait, [this] { mSearch(); });
}

void FireTvSearch::heard(std::string_view bytes, const std::string& from) {
  if (!running_) return;
  std::optional<std::string> location = ssdpDialLocation(cast::lossyUtf8(bytes));
  if (!location || seen_.contains(*location)) return;
  // Every location named by a datagram's sender, on a usable address, is described once;
  // a flood of distinct locations stops at the cap.
  std::optional<dial::HttpUrl> url = dial::parseHttpUrl(*location);
  if (!url || !namesSender(*url, from) || !castInterfaceUsable(from)) return;
  if (seen_.size() >= options_.maxSeen) return;
  seen_.insert(*location);
  waiting_.emplace_back(*location, from);
  describeNext();
}

void FireTvSearch::describeNext() {
  // With the default limit of four and six locations waiting, four are described and two stay
  // queued until a finished description calls back here.
  while (inFlight_ < options_.describing && !waiting_.empty()) {
    auto [location, sender] = std::move(waiting_.front());
    waiting_.pop_front();
    ++inFlight_;
    describe(std::move(location), std::move(sender), generation_).detach();
  }
}

Task<void> FireTvSearch::describe(std::string location, std::string sender, int g) {
  auto alive = lifetime_.token();
  std::optional<FireTv> tv = co_await dial::describeFireTv(location, sender, options_.timing);
  if (!alive) co_return;
  // Counted down for stale generations as well: stop leaves inFlight_ alone, so skipping this
  // would lose a slot for good.
  --inFlight_;
  if (tv && generation_ == g && running_) {
    auto held = found_.find(tv->id);
    // A new id needs room under maxTvs, while a known one is replaced only if some field changed.
    // A full map thus still takes updates, and an identical answer signals nothing.
    if (held == found_.end() ? found_.size() < options_.maxTvs : !(held->second == *tv)) {
      found_[tv->id] = *tv;
      changed_.emit();
    }
  }
  describeNext();
}

void FireTvSearch::stop() {
  // The new generation makes running descriptions discard their results. found_ is kept, so tvs
  // still lists what the search found.
  ++generation_;
  running_ = false;
  askTimer_.cancel();
  settleTimer_.cancel();
  for (auto& socket : sockets_) socket->close();
  sockets_.clear();
  seen_.clear();
  waiting_.clear();
}

Task<std::string> FireTvSearch::launch(FireTv tv, std::optional<std::string> lang) {
  std::string code = co_await dial::launchOnFireTv(std::move(tv), std::move(lang), options_.timing);
  co_return code;
}

void FireTvSearch::dispose() {
  stop();
  disposed_ = true;
  changed_.clear();
}

}  // namespace quillet
