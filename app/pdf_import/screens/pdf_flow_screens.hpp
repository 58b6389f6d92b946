#pragma once

// The PDF import with its screens: the progress dialog while the PDFs are read, the
// which-puzzle question, the confirm pages, the problem dialogs and the summary in the
// message bar, all over the screen that started it.

#include <gtkmm/widget.h>

#include "pdf_import/flow/pdf_import_flow.hpp"

namespace quillet::pdf_import_flow {

// The screens of a run over `context`, reading with `reader`.
FlowScreens screensOver(Watched<Gtk::Widget> context, PdfReader reader);

// Runs the import over `context`; see the logic's `importPrintablePdfs`.
Task<PdfImportOutcome> importPrintablePdfs(Watched<Gtk::Widget> context,
                                           std::vector<ImportSource> sources, KeySet knownKeys,
                                           std::string libraryPath, bool strict,
                                           PdfReader reader = safeReader());

}  // namespace quillet::pdf_import_flow
