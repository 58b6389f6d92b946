#pragma once

// Shared libraries that the first frame does not need (sound, HTTP, PDF) are not linked:
// their functions that the program calls are small forwarders (the `*_lazy.cpp` files)
// that open the library the first time one of them is called, so that the program starts
// without loading them and the libraries they pull in.

namespace quillet::lazy_library {

// The function `name` of the library `soname` ("libsoup-3.0.so.0"), which is opened on
// the first call. Ends the program with a message naming both when either is missing,
// as the system's loader would have at start had the library been linked.
void* symbol(const char* soname, const char* name);

}  // namespace quillet::lazy_library

// Defines the C function `name` (declared by the library's header, so the signature is
// checked against it) as a forwarder to the library's own: `params` is the parameter
// list with names, `args` the same names in parentheses.
#define QUILLET_LAZY_FUNCTION(soname, ret, name, params, args)                             \
  extern "C" ret name params {                                                             \
    static const auto real =                                                               \
        reinterpret_cast<decltype(&name)>(::quillet::lazy_library::symbol(soname, #name)); \
    return real args;                                                                      \
  }
