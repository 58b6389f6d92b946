// Headless party peers in processes of their own over loopback: one hosts, one joins, each
// types and sees the other's letters, and a host killed by its process id leaves the guest
// with its host lost.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/host_support.hpp"
#include "support/loop_support.hpp"

using quillet::testing_support::runLoopUntil;

namespace {

// One peer process: commands go to its stdin, its output lines are collected as they come.
class PeerProcess {
 public:
  PeerProcess() {
    const char* argv[] = {QUILLET_PARTY_PEER, nullptr};
    GError* error = nullptr;
    process_ = g_subprocess_newv(argv,
                                 static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                               G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                 &error);
    if (!process_) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    state_->out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
    // One shared_ptr on the heap passes from each read to the next, so the state outlives this
    // object if a read is still pending.
    readNext(new std::shared_ptr<State>(state_));
  }
  ~PeerProcess() {
    if (!process_) return;
    // Once the process is dead its pipe closes and the pending read finds the end of the output,
    // which the loop then runs to see. Without that last step the read would stay behind in the
    // main loop for later tests.
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
    runLoopUntil([&] { return state_->ended; }, std::chrono::seconds(5));
    g_object_unref(process_);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  void tell(const std::string& command) {
    // The peer runs a command only when it has read its newline.
    const std::string line = command + "\n";
    g_output_stream_write_all(g_subprocess_get_stdin_pipe(process_), line.data(), line.size(),
                              nullptr, nullptr, nullptr);
  }
  // The first output line that starts with `prefix`, waiting for it; none when it never came.
  std::optional<std::string> waitFor(const std::string& prefix) {
    // Lines stay in the list, so output that came before this call counts too. When several
    // collected lines match, the last of them is returned.
    std::optional<std::string> found;
    runLoopUntil([&] {
      for (const std::string& line : state_->lines) {
        if (line.rfind(prefix, 0) == 0) found = line;
      }
      return found.has_value();
    });
    return found;
  }
  // SIGKILL cannot be caught, so the host says no goodbye and the guest must notice the loss by
  // itself.
  void kill() { g_subprocess_send_signal(process_, SIGKILL); }

 private:
  struct State {
    GDataInputStream* out = nullptr;
    std::vector<std::string> lines;
    bool ended = false;
    ~State() {
      if (out) g_object_unref(out);
    }
  };

  static void readNext(std::shared_ptr<State>* state) {
    g_data_input_stream_read_line_async((*state)->out, G_PRIORITY_DEFAULT, nullptr,
                                        [](GObject* source, GAsyncResult* result, gpointer data) {
                                          auto* held = static_cast<std::shared_ptr<State>*>(data);
                                          char* line = g_data_input_stream_read_line_finish(
                                              G_DATA_INPUT_STREAM(source), result, nullptr,
                                              nullptr);
                                          // No line means the end of the output or a failed read.
                                          // Either way the chain of reads stops here and gives up
                                          // its hold on the state.
                                          if (!line) {
                                            (*held)->ended = true;
                                            delete held;
                                            return;
                                          }
                                          (*held)->lines.emplace_back(line);
                                          g_free(line);
                                          readNext(held);
                                        },
                                        state);
  }

  GSubprocess* process_ = nullptr;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

TEST(PartyPeer, TwoPeersPlayAndTheGuestSeesItsHostKilled) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("party_peer_" + std::to_string(getpid()) + ".puz");
  {
    const std::vector<std::uint8_t> bytes = quillet::testing_support::gridBytes();
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the host is told to read it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  PeerProcess host;
  host.tell("host " + file.string() + " loopback");
  std::optional<std::string> hosting = host.waitFor("hosting ");
  ASSERT_TRUE(hosting);
  // The port lies between the prefix of 8 characters and the next space: in "hosting 47900 CODE"
  // that space is at 13, so 13 - 8 = 5 characters are taken.
  const std::string port = hosting->substr(8, hosting->find(' ', 8) - 8);

  PeerProcess guest;
  guest.tell("join 127.0.0.1 " + port);
  // The guest must have joined before it types: the peer refuses "type" while it has no game.
  ASSERT_TRUE(guest.waitFor("joined "));
  EXPECT_TRUE(host.waitFor("players 2"));

  guest.tell("type 4 d");
  // The host prints this when its own board changes, so the letter has crossed the connection. It
  // was typed small and shows as a capital.
  EXPECT_EQ(host.waitFor("cell 4 "), std::optional<std::string>("cell 4 D"));
  host.tell("type 6 f");
  EXPECT_EQ(guest.waitFor("cell 6 "), std::optional<std::string>("cell 6 F"));
  guest.tell("type 99 x");  // no such cell
  EXPECT_TRUE(guest.waitFor("error cell"));

  host.kill();
  EXPECT_TRUE(guest.waitFor("lost"));
  std::filesystem::remove(file);
}
