/*
 * Converts string bytes to text and unwraps the shared containers. The pointers handed out are
 * borrowed: they last only while some value still shares the container.
 */
#include "pdf_import/reader/pdf_value.hpp"

namespace quillet {

std::string PdfString::latin1Text() const {
  std::string text;
  text.reserve(bytes.size());
  for (std::uint8_t byte : bytes) {
    if (byte < 0x80) {
      text.push_back(static_cast<char>(byte));
    } else {
      // Byte 0xE9 becomes 0xC3 0xA9: its top two bits go into the lead byte, its low six into the
      // second.
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

const PdfArray* PdfValue::array() const {
  const auto* held = std::get_if<std::shared_ptr<const PdfArray>>(&v);
  return held ? held->get() : nullptr;
}

const PdfDict* PdfValue::dict() const {
  const auto* held = std::get_if<std::shared_ptr<const PdfDict>>(&v);
  return held ? held->get() : nullptr;
}

const PdfStream* PdfValue::stream() const {
  const auto* held = std::get_if<std::shared_ptr<const PdfStream>>(&v);
  return held ? held->get() : nullptr;
}

}  // namespace quillet
