// The poppler functions the print preview calls, opened when a preview first reads a PDF;
// see platform/lazy_library.hpp.

#include <poppler.h>

#include "platform/lazy_library.hpp"

namespace {
// The build supplies the library's file name through this macro, and the entries below are all
// tied to it.
constexpr const char* poppler = QUILLET_POPPLER_SONAME;
}

// An entry gives the return type, the name, the typed parameters and then the bare argument names
// in the same order. The preview calls this function before the others, since they need the
// document it returns or a page of it.
QUILLET_LAZY_FUNCTION(poppler, PopplerDocument*, poppler_document_new_from_bytes,
                      (GBytes * bytes, const char* password, GError** error),
                      (bytes, password, error))
QUILLET_LAZY_FUNCTION(poppler, int, poppler_document_get_n_pages, (PopplerDocument * document),
                      (document))
QUILLET_LAZY_FUNCTION(poppler, PopplerPage*, poppler_document_get_page,
                      (PopplerDocument * document, int index), (document, index))
QUILLET_LAZY_FUNCTION(poppler, void, poppler_page_get_size,
                      (PopplerPage * page, double* width, double* height), (page, width, height))
QUILLET_LAZY_FUNCTION(poppler, void, poppler_page_render, (PopplerPage * page, cairo_t* cairo),
                      (page, cairo))
QUILLET_LAZY_FUNCTION(poppler, void, poppler_page_render_for_printing,
                      (PopplerPage * page, cairo_t* cairo), (page, cairo))
