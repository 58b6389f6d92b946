/*
 * Runs the reader program as a child process and turns the JSON it prints into a PdfRead or a
 * PdfProblem. readPdfSafely puts the PDF bytes in a memory file, starts the child on it, and then
 * lets the output reads and a timer compete to decide the outcome. The callbacks and the coroutine
 * share one Run, each through a counted reference of its own. Once decided, the coroutine stops
 * the timer, kills and reaps the child, and passes the collected text to decodeAnswer only if the
 * run was answered. Decoding gives up the whole answer at the first value of a wrong type, size or
 * range, though long texts are cut and shades clamped.
 */
#include "pdf_import/worker/pdf_import_io.hpp"

#include <gio/gio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "platform/env.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"

namespace quillet::pdf_import_io {

namespace {

// Used twice: onRead refuses to collect more bytes than this, and decodeAnswer hands the same
// bound to the parser.
constexpr std::size_t answerCap = 8 * 1024 * 1024;
constexpr std::size_t textCap = 2000;   // code points of one text
constexpr std::size_t detailCap = 200;  // code points of a problem's detail
// Keeps a grid at 255 * 255 = 65025 cells at most, so cell indexes and clue numbers fit an int.
constexpr int sideCap = 255;            // cells along one side of a grid
constexpr std::size_t solutionsCap = 64;

// Failed checks of the answer end here. As it never returns, the code after a check may rely on
// what was checked.
[[noreturn]] void stopped() {
  throw PdfProblem("damaged", "reader stopped");
}

bool knownKind(std::string_view kind) {
  for (std::string_view known : {"notPdf", "encrypted", "tooLarge", "damaged", "timeout", "noPages",
                                 "scan", "unknownLayout"}) {
    if (kind == known) return true;
  }
  return false;
}

// Rejects a value that is not a string but only cuts one that is too long. The cap counts code
// points, so the result can have more bytes than `cap`.
std::string textOf(const JsonValue& value, std::size_t cap = textCap) {
  if (!value.isString()) stopped();
  return std::string(text::codePointPrefix(value.str(), cap));
}

int sideOf(const JsonValue& value) {
  // Checked before the cast, so a number too large for int is refused, not narrowed: 4294967297
  // would become 1. The lower bound means that a grid has at least one cell.
  if (!value.isInt() || value.asInt() < 1 || value.asInt() > sideCap) stopped();
  return static_cast<int>(value.asInt());
}

// An array of exactly `count` items, each read by `item`.
template <typename T, typename F>
std::vector<T> listOf(const JsonValue& value, std::size_t count, F item) {
  // The length is compared before the reserve, so memory is set aside only for items that are
  // really there. Callers that pass the array's own size must cap it first.
  if (!value.isArray() || value.size() != count) stopped();
  std::vector<T> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(item(value.at(i)));
  return out;
}

bool flagOf(const JsonValue& value) {
  if (!value.isBool()) stopped();
  return value.isTrue();
}

std::vector<std::pair<int, std::string>> cluesOf(const JsonValue& value, std::size_t cells) {
  // A clue for every word start at most: two per cell.
  if (!value.isArray() || value.size() > 2 * cells) stopped();
  std::vector<std::pair<int, std::string>> out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const JsonValue pair = value.at(i);
    if (!pair.isArray() || pair.size() != 2 || !pair.at(0).isInt()) stopped();
    const std::int64_t number = pair.at(0).asInt();
    // A 15 by 15 grid has 225 cells, so its clue numbers run from 1 to 225 and each direction may
    // hold up to 450 clues. Order and repeats are kept as sent.
    if (number < 1 || number > static_cast<std::int64_t>(cells)) stopped();
    out.emplace_back(static_cast<int>(number), textOf(pair.at(1)));
  }
  return out;
}

PdfPuzzle puzzleOf(const JsonValue& value) {
  if (!value.isObject()) stopped();
  PdfPuzzle p;
  p.width = sideOf(value["width"]);
  p.height = sideOf(value["height"]);
  // The sides come first because the lengths and ranges checked below are measured against this
  // product.
  const std::size_t cells = static_cast<std::size_t>(p.width) * p.height;
  p.black = listOf<bool>(value["black"], cells, flagOf);
  p.circles = listOf<bool>(value["circles"], cells, flagOf);
  // Shades are sparse, unlike the lists above: pairs of cell index and shade. A later pair for the
  // same cell replaces the earlier one.
  const JsonValue shades = value["shades"];
  if (!shades.isArray() || shades.size() > cells) stopped();
  for (std::size_t i = 0; i < shades.size(); ++i) {
    const JsonValue pair = shades.at(i);
    if (!pair.isArray() || pair.size() != 2 || !pair.at(0).isInt() || !pair.at(1).isNumber()) {
      stopped();
    }
    const std::int64_t cell = pair.at(0).asInt();
    if (cell < 0 || cell >= static_cast<std::int64_t>(cells)) stopped();
    // An out-of-range shade is pulled in, not refused: 1.3 is stored as 1.0.
    p.shades[static_cast<int>(cell)] = std::clamp(pair.at(1).asDouble(), 0.0, 1.0);
  }
  p.numbers = listOf<int>(value["numbers"], cells, [&](const JsonValue& n) {
    // This list has an entry for each cell, so 0 is accepted here, while clue numbers start at 1.
    if (!n.isInt() || n.asInt() < 0 || n.asInt() > static_cast<std::int64_t>(cells)) stopped();
    return static_cast<int>(n.asInt());
  });
  p.across = cluesOf(value["across"], cells);
  p.down = cluesOf(value["down"], cells);
  p.title = textOf(value["title"]);
  p.author = textOf(value["author"]);
  p.copyright = textOf(value["copyright"]);
  p.notes = textOf(value["notes"]);
  p.dateText = textOf(value["dateText"]);
  const JsonValue missing = value["missing"];
  // listOf gets the array's own size below, so this is the check that limits it.
  if (!missing.isArray() || missing.size() > 2 * cells) stopped();
  p.missing = listOf<std::string>(missing, missing.size(),
                                  [](const JsonValue& t) { return textOf(t, 64); });
  const JsonValue solution = value["solution"];
  // Null leaves p.solution as it was constructed; otherwise there must be one entry per cell, each
  // cut to 16 code points.
  if (!solution.isNull()) {
    p.solution =
        listOf<std::string>(solution, cells, [](const JsonValue& t) { return textOf(t, 16); });
  }
  return p;
}

SolutionGrid solutionOf(const JsonValue& value) {
  if (!value.isObject()) stopped();
  SolutionGrid grid;
  grid.width = sideOf(value["width"]);
  grid.height = sideOf(value["height"]);
  const std::size_t cells = static_cast<std::size_t>(grid.width) * grid.height;
  if (!value["page"].isInt() || value["page"].asInt() < 0 || value["page"].asInt() > 3) stopped();
  grid.page = static_cast<int>(value["page"].asInt());
  grid.shape = textOf(value["shape"], cells);
  // size() counts bytes, so together the two tests leave exactly one '#' or '.' per cell, and
  // shape[i] belongs to cell i.
  if (grid.shape.size() != cells || grid.shape.find_first_not_of("#.") != std::string::npos) {
    stopped();
  }
  grid.letters = listOf<std::string>(value["letters"], cells,
                                     [](const JsonValue& t) { return textOf(t, 16); });
  grid.caption = textOf(value["caption"]);
  return grid;
}

// One read in flight: the process, its output so far and the first thing that decided it.
enum class Outcome { answered, timedOut, stopped };

// Lives until the coroutine and the last pending callback have dropped their RunRef, so a callback
// that arrives late still finds valid memory. It owns `process` and `cancel`.
struct Run {
  GSubprocess* process = nullptr;
  GCancellable* cancel = g_cancellable_new();
  // Borrowed from `process`, which owns the pipe, so it is not unreferenced here.
  GInputStream* out = nullptr;
  std::string answer;
  // The id of the pending timeout source, or 0 when there is none; it is cleared when the source
  // goes, so that it is not removed twice.
  guint timer = 0;
  Later<Outcome> decided;
  Later<bool> reaped;

  ~Run() {
    if (timer) g_source_remove(timer);
    g_object_unref(cancel);
    if (process) g_object_unref(process);
  }
};

using RunRef = std::shared_ptr<Run>;

// readMore and onRead take turns: a finished read starts the next one, so only one is pending at a
// time and the chunks are appended in order.
void readMore(RunRef run);

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the reference that readMore put on the heap, so it is freed on each way out.
  std::unique_ptr<RunRef> run(static_cast<RunRef*>(data));
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  // Null means a read error or the cancel from readPdfSafely. After a cancel the outcome is
  // already decided and this later value is ignored.
  if (!bytes) {
    g_clear_error(&error);
    (*run)->decided.give(Outcome::stopped);
    return;
  }
  gsize size = 0;
  const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // An empty chunk is the end of the stream, and only then is the answer complete. A child that
  // closed its output without writing counts as stopped.
  if (size == 0) {
    g_bytes_unref(bytes);
    (*run)->decided.give((*run)->answer.empty() ? Outcome::stopped : Outcome::answered);
    return;
  }
  // The subtraction cannot wrap, because `answer` never grows past the cap. With 8388600 bytes
  // collected, a chunk of 8 still fits and one of 9 stops the read.
  if (size > answerCap - (*run)->answer.size()) {
    g_bytes_unref(bytes);
    (*run)->decided.give(Outcome::stopped);
    return;
  }
  (*run)->answer.append(chunk, size);
  g_bytes_unref(bytes);
  readMore(std::move(*run));
}

void readMore(RunRef run) {
  // Both pointers are copied first because `run` is moved from in the call below, and the order in
  // which arguments are evaluated is not fixed.
  GInputStream* out = run->out;
  GCancellable* cancel = run->cancel;
  g_input_stream_read_bytes_async(out, 65536, G_PRIORITY_DEFAULT, cancel, onRead,
                                  new RunRef(std::move(run)));
}

void onExit(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RunRef> run(static_cast<RunRef*>(data));
  // The end of the output decides an exited process's outcome; the exit itself means
  // that the process is reaped.
  g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
  (*run)->reaped.give(true);
}

gboolean onTimeout(gpointer data) {
  // Not taken over as in onRead: the destroy function given to g_timeout_add_full deletes this
  // reference when the source goes.
  auto* run = static_cast<RunRef*>(data);
  (*run)->timer = 0;
  (*run)->decided.give(Outcome::timedOut);
  return G_SOURCE_REMOVE;
}

// A file in memory holding the bytes, read from its start: the reader's stdin.
int inputFile(const std::vector<std::uint8_t>& bytes) {
  const int fd = memfd_create("quillet-pdf", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t at = 0;
  // write may take only part of the data or be interrupted, so it goes on from `at`. Empty input
  // skips the loop and gives an empty file.
  while (at < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
    if (put < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return -1;
    }
    at += static_cast<std::size_t>(put);
  }
  // Writing left the offset at the end, and the child shares that offset: without the rewind it
  // would read nothing.
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

GSubprocess* spawn(const std::filesystem::path& program, std::chrono::milliseconds limit,
                   const std::vector<std::uint8_t>& bytes, std::string& failure) {
  const int fd = inputFile(bytes);
  if (fd < 0) {
    failure = "no reader process could be started (no input file)";
    return nullptr;
  }
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  // The launcher owns the descriptor from here on and closes it when it is freed, so no path below
  // closes it.
  g_subprocess_launcher_take_stdin_fd(launcher, fd);
  const std::string path = program.string();
  const std::string limitText = std::to_string(limit.count());
  const char* argv[] = {path.c_str(), limitText.c_str(), nullptr};
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv, &error);
  g_object_unref(launcher);
  if (!process) {
    failure = std::string("no reader process could be started: ") +
              (error ? error->message : "unknown error");
    g_clear_error(&error);
  }
  return process;
}

}  // namespace

std::optional<std::filesystem::path> readerProgram() {
  const std::optional<std::filesystem::path> folder = executableFolder();
  if (!folder) return std::nullopt;
  return *folder / QUILLET_PDF_READER_NAME;
}

PdfRead decodeAnswer(std::string_view text) {
  const std::optional<JsonDocument> document = JsonDocument::parse(text, answerCap, 8);
  if (!document) stopped();
  const JsonValue root = document->root();
  // Exactly one key: an answer holding both a problem and a read is refused.
  if (!root.isObject() || root.size() != 1) stopped();
  if (root.has("problem")) {
    const JsonValue problem = root["problem"];
    if (!problem.isObject()) stopped();
    const std::string kind = textOf(problem["kind"], 32);
    if (!knownKind(kind)) stopped();
    throw PdfProblem(kind, textOf(problem["detail"], detailCap));
  }
  const JsonValue body = root["read"];
  if (!body.isObject()) stopped();
  PdfRead read;
  if (!body["puzzle"].isNull()) read.puzzle = puzzleOf(body["puzzle"]);
  const JsonValue solutions = body["solutions"];
  if (!solutions.isArray() || solutions.size() > solutionsCap) stopped();
  read.solutions = listOf<SolutionGrid>(solutions, solutions.size(), solutionOf);
  read.dateText = textOf(body["dateText"]);
  return read;
}

Task<PdfRead> readPdfSafely(std::vector<std::uint8_t> bytes, std::chrono::milliseconds limit,
                            std::optional<std::filesystem::path> program) {
  if (!program) program = readerProgram();
  if (!program) throw PdfProblem("damaged", "no reader process could be started (no program)");
  std::string failure;
  GSubprocess* process = spawn(*program, limit, bytes, failure);
  if (!process) throw PdfProblem("damaged", failure);
  // The memory file has its own copy, so the input need not stay in the coroutine's frame during
  // the wait.
  bytes = {};
  auto run = std::make_shared<Run>();
  run->process = process;
  run->out = g_subprocess_get_stdout_pipe(process);
  // Started without run->cancel: the cancel below would otherwise end this wait early and give
  // `reaped` before the process is gone.
  g_subprocess_wait_async(process, nullptr, onExit, new RunRef(run));
  readMore(run);
  // Fires 2 s after the limit the child was told, 12 s for a limit of 10 s, which leaves the child
  // time to report a timeout itself.
  run->timer =
      g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(limit.count() + 2000), onTimeout,
                         new RunRef(run), [](gpointer data) { delete static_cast<RunRef*>(data); });

  const Outcome outcome = co_await run->decided;
  // Ended on every path, answered or not, and reaped before the read completes.
  if (run->timer) {
    g_source_remove(run->timer);
    run->timer = 0;
  }
  // Ends a read that is still pending, as after a timeout, so that its callback runs and drops its
  // reference.
  g_cancellable_cancel(run->cancel);
  g_subprocess_force_exit(process);
  co_await run->reaped;
  if (outcome == Outcome::timedOut) throw PdfProblem("timeout");
  if (outcome == Outcome::stopped) stopped();
  PdfRead read = decodeAnswer(run->answer);
  co_return read;
}

}  // namespace quillet::pdf_import_io
