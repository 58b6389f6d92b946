// While a PDF is read in its reader process, the window goes on drawing: the read waits on
// the main loop without blocking it.

#include <gtest/gtest.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pdf_import/worker/pdf_import_io.hpp"
#include "support/loop_support.hpp"
#include "support/pdf_builder.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

TEST(PdfReaderWindow, KeepsDrawingWhileAReadRuns) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quillet-slow-reader-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // A reader that takes its time over the file, then answers with a read.
  const std::filesystem::path reader = folder / "reader";
  std::ofstream(reader) << "#!/bin/sh\ncat > /dev/null\nsleep 1\n"
                        << R"(echo '{"read":{"puzzle":null,"solutions":[],"dateText":""}}')"
                        << "\n";
  std::filesystem::permissions(reader, std::filesystem::perms::owner_all);

  Gtk::Window window;
  Gtk::DrawingArea area;
  area.set_size_request(200, 100);
  window.add(area);
  int drawn = 0;
  area.signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>& cr) {
    ++drawn;
    cr->set_source_rgb(drawn % 2, 0, 0);
    cr->paint();
    return true;
  });
  // An animation: every frame asks for the next drawing.
  area.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
    area.queue_draw();
    return true;
  });
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(area));

  Task<PdfRead> read = pdf_import_io::readPdfSafely(testing_support::PdfBuilder::document(1),
                                                    std::chrono::seconds(5), reader);
  const int before = drawn;
  const PdfRead result = testing_support::awaitTask(read, std::chrono::seconds(20));
  EXPECT_FALSE(result.puzzle);
  // The reader took a second at least: the window painted frame after frame meanwhile.
  EXPECT_GT(drawn - before, 10);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillet
