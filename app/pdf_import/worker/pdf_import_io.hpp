#pragma once

// Reading a PDF without trusting it: each read runs in a reader process of its own
// (quillet-pdf-reader, next to the runner), which gets the bytes on stdin and answers with
// one result on stdout. The process is ended and reaped after every read, answered or not.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "pdf_import/reader/pdf_puzzle.hpp"
#include "pdf_import/reader/pdf_value.hpp"
#include "platform/async.hpp"

namespace quillet::pdf_import_io {

// The reader program of this installation, or nothing when it cannot be found.
std::optional<std::filesystem::path> readerProgram();

// Reads `bytes` in a fresh reader process with the time limit `limit`; waits `limit` + 2 s
// for the answer. Fails with PdfProblem: the reader's own problems; timeout when no answer
// came in time; damaged "reader stopped" when the process ended without an answer or
// answered nonsense; damaged when no process could be started. `program` replaces the
// installed reader program (tests).
Task<PdfRead> readPdfSafely(std::vector<std::uint8_t> bytes,
                            std::chrono::milliseconds limit = std::chrono::seconds(10),
                            std::optional<std::filesystem::path> program = std::nullopt);

// The reader's answer, read as outside input: everything capped and checked. Gives the
// read, throws its problem, or throws damaged "reader stopped" for anything malformed.
PdfRead decodeAnswer(std::string_view text);

}  // namespace quillet::pdf_import_io
