/*
 * Makes PDF files that are costly or endless to read if taken at their word: deep nesting,
 * reference cycles, streams that swell when decoded, and huge counts of objects, glyphs or table
 * ranges. Each case pairs a name with a function, so its bytes are made only when that function is
 * called. Most cases go through onePage(), which adds objects to a builder and lets it finish the
 * page; cases that need their own page tree or content stream write those objects out themselves.
 */
#include "support/hostile_pdfs.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "support/pdf_builder.hpp"
#include "support/truetype_builder.hpp"

namespace quillet::testing_support {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The fonts sit ten numbers apart to leave room for the objects that belong to them, such as 11
// for a descendant font and 13 for a ToUnicode map.
const std::string fonts = "<< /Font << /F1 10 0 R /F2 20 0 R /F3 30 0 R >> >>";

// A one-page file: `add` puts the objects from 5 up, the page gets `resources` and `content`.
Bytes onePage(const std::string& resources, const std::string& content,
              const std::function<void(PdfBuilder&)>& add) {
  PdfBuilder pdf;
  // A case without extra objects passes {}, an empty function, and calling that would throw.
  if (add) add(pdf);
  return pdf.page(resources, content);
}

// A one-page file whose content stream is `data` with the stream entries `entries`.
Bytes encodedPage(const std::string& entries, const Bytes& data) {
  PdfBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  // The data goes in as given, so `entries` must name the filter that it is already encoded with.
  pdf.stream(4, entries, data);
  pdf.trailer("<< /Root 1 0 R >>");
  return pdf.bytes();
}

void compressed(PdfBuilder& pdf, int num, const std::string& entries, const std::string& data) {
  pdf.stream(num, "/Filter /FlateDecode " + entries, deflated(bytesOf(data)));
}

// Full-width and full-height stroked lines, `count` each way, 1.5 units apart.
std::string lattice(int count) {
  std::string out = "0.1 w\n";
  char line[96];
  for (int i = 0; i < count; ++i) {
    // With 400 lines the last lies at 6 + 1.5 * 399 = 604.5, still within the 606 by 786 that the
    // lines span.
    const double at = 6 + 1.5 * i;
    std::snprintf(line, sizeof line, "6 %.1f m 606 %.1f l %.1f 6 m %.1f 786 l\n", at, at, at, at);
    out += line;
  }
  // One S strokes everything, so all the lines belong to a single path: 800 segments for a count
  // of 400.
  return out + "S\n";
}

// zlib data of `size` copies of `byte`, made a block at a time so that the plain data is
// never held whole.
Bytes deflatedRun(std::size_t size, std::uint8_t byte) {
  // The zeroed struct leaves the allocator fields null, which makes zlib use its own.
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit");
  Bytes block(64 * 1024, byte);
  Bytes out;
  std::uint8_t buffer[16 * 1024];
  std::size_t left = size;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // The same block is fed again and again, the last time only in part if the size is no multiple
    // of 64 KiB. 15 MiB takes 240 full blocks.
    const std::size_t take = std::min(left, block.size());
    left -= take;
    z.next_in = block.data();
    z.avail_in = static_cast<uInt>(take);
    // The finish flag goes with the last block itself. A size of 0 finishes on the first pass and
    // still gives a valid empty stream.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A full output buffer may mean that more is waiting, so deflate is called again until it
    // leaves some room. Moving on sooner would overwrite next_in while input was still pending.
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      status = deflate(&z, flush);
      // Only this status is an error here. Z_BUF_ERROR merely says that a call had nothing to do,
      // which happens when the output ended exactly at the buffer's end.
      if (status == Z_STREAM_ERROR) throw std::runtime_error("deflate");
      out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

}  // namespace

std::string repeated(const std::string& text, int times) {
  std::string out;
  out.reserve(text.size() * times);
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::vector<std::uint8_t> lzwBomb() {
  // Each code from 258 on is used just as it is being defined, so it stands for the previous text
  // plus that text's first letter: 258 is "aa", 259 is "aaa", and 4095 is 3,839 letters.
  std::vector<int> codes = {'a'};
  for (int code = 258; code < 4096; ++code) codes.push_back(code);
  // 100,000 uses of the longest entry decode to about 384 million bytes, at 12 bits of input for
  // each.
  codes.insert(codes.end(), 100000, 4095);
  return lzwCodes(codes, 1);
}

std::vector<HostilePdf> hostilePdfs() {
  return {
      {"nesting 65 deep",
       [] {
         // The arrays are inside a dictionary, which adds one more level around the 65.
         return onePage("5 0 R", "BT ET", [](PdfBuilder& pdf) {
           pdf.object(5, "<< /A " + std::string(65, '[') + std::string(65, ']') + " >>");
         });
       }},
      {"content nesting 65 deep",
       [] { return onePage("<< >>", std::string(65, '[') + " 1 " + std::string(65, ']'), {}); }},
      {"reference cycle",
       [] {
         return onePage("5 0 R", "BT ET", [](PdfBuilder& pdf) {
           // Each object is only a reference to the other, so following them never arrives at a
           // value.
           pdf.object(5, "6 0 R");
           pdf.object(6, "5 0 R");
         });
       }},
      {"page tree cycle",
       [] {
         PdfBuilder pdf;
         pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         pdf.object(2, "<< /Type /Pages /Kids [5 0 R 3 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
         // Node 5 lists its own parent and itself as kids. It comes before page 3 in the root's
         // list, so the one real page is found only after getting out of the loop.
         pdf.object(5, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 5 0 R] /Count 2 >>");
         pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
         pdf.stream(4, "", "0 0 m 100 100 l S");
         pdf.trailer("<< /Root 1 0 R >>");
         return pdf.bytes();
       }},
      {"colour space cycle",
       [] {
         // The name /A leads to /B, /B to object 6, and object 6 back to /A.
         return onePage("<< /ColorSpace << /A /B /B 6 0 R >> >>", "/A cs 0 0 1 1 re f",
                        [](PdfBuilder& pdf) { pdf.object(6, "/A"); });
       }},
      {"self-invoking form",
       [] {
         return onePage("<< /XObject << /X 6 0 R >> >>", "/X Do", [](PdfBuilder& pdf) {
           // The form invokes itself six times, so the calls grow as powers of six: ten levels
           // down there are 6^10, about 60 million. A limit on depth alone would still leave that
           // much work.
           pdf.stream(6, "/Subtype /Form", repeated("0 0 1 1 re f /X Do ", 6));
         });
       }},
      {"flate bomb",
       [] {
         // 17 MiB of spaces in 17 KiB.
         return encodedPage("/Filter /FlateDecode", deflated(Bytes(17 << 20, ' ')));
       }},
      {"flate bombs past 64 MiB in all",
       [] {
         // Five forms of 15 MiB each.
         return onePage("<< /XObject << /A 5 0 R /B 6 0 R /C 7 0 R /D 8 0 R /E 9 0 R >> >>",
                        "/A Do /B Do /C Do /D Do /E Do", [](PdfBuilder& pdf) {
                          // Compressed once and used for all five forms. Each is below 64 MiB by
                          // itself; only their sum, 5 * 15 = 75 MiB, is above it.
                          const Bytes data = deflated(Bytes(15 << 20, ' '));
                          for (int num = 5; num <= 9; ++num) {
                            pdf.stream(num, "/Subtype /Form /Filter /FlateDecode", data);
                          }
                        });
       }},
      {"flate bombs past 64 MiB in the page's contents",
       [] {
         // The same five streams of 15 MiB each as the page's own content.
         PdfBuilder pdf;
         pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
         // The page is written out by hand because /Contents has to be an array of streams here.
         pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>");
         const Bytes data = deflated(Bytes(15 << 20, ' '));
         for (int num = 5; num <= 9; ++num) pdf.stream(num, "/Filter /FlateDecode", data);
         pdf.trailer("<< /Root 1 0 R >>");
         return pdf.bytes();
       }},
      {"one 15 MiB stream 100 times in the page's contents",
       [] {
         // Decoded once, but each mention adds its data to the page's content again.
         PdfBuilder pdf;
         pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
         // 100 mentions of 15 MiB come to 1,500 MiB of joined content, from one small stream.
         pdf.object(3,
                    "<< /Type /Page /Parent 2 0 R /Contents [" + repeated("5 0 R ", 100) + "] >>");
         pdf.stream(5, "/Filter /FlateDecode", deflatedRun(15 << 20, ' '));
         pdf.trailer("<< /Root 1 0 R >>");
         return pdf.bytes();
       }},
      {"LZW bomb", [] { return encodedPage("/Filter /LZWDecode", lzwBomb()); }},
      {"run-length bomb",
       [] {
         Bytes runs;
         // In run-length data a length byte of 0x81 (129) repeats the next byte 257 - 129 = 128
         // times, so two bytes of input make 128. The `<=` adds one run after 17 MiB is reached,
         // which takes the output just past it.
         for (std::size_t made = 0; made <= (17u << 20); made += 128) {
           runs.insert(runs.end(), {0x81, ' '});
         }
         return encodedPage("/Filter /RunLengthDecode", runs);
       }},
      {"predictor bomb",
       [] {
         // One byte of input makes a row of 64 MiB.
         return encodedPage(
             "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 32 "
             "/BitsPerComponent 16 /Columns 1048576 >>",
             deflated(Bytes{0, 0}));
       }},
      {"100,001 objects",
       [] {
         PdfBuilder pdf;
         // Numbers 5 to 100005 make 100,001 objects, not counting those of the page itself.
         for (int num = 5; num < 100006; ++num) pdf.object(num, "null");
         return pdf.page("<< >>", "0 0 m 100 100 l S");
       }},
      {"chain of 20,000 stream lengths",
       [] {
         // Each stream's length is the next stream, first to last in file order.
         return onePage("<< >>", "0 0 m 100 100 l S", [](PdfBuilder& pdf) {
           // To know the length of stream 5 a reader needs object 6, for that object 7, and so on.
           // A reader that recurses goes 20,000 calls deep before it meets a number.
           for (int num = 5; num < 20005; ++num) {
             pdf.object(num,
                        "<< /Length " + std::to_string(num + 1) + " 0 R >> stream\nx\nendstream");
           }
           // The end of the chain, and the true length of the one-byte data "x".
           pdf.object(20005, "1");
         });
       }},
      {"20 MiB of streams without endstream",
       [] {
         std::string text = "%PDF-1.4\n";
         // Each piece is a little over 1,000 bytes, so stopping 2,048 short keeps the whole text
         // under 20 MiB.
         for (int i = 1; text.size() < 20 * 1024 * 1024 - 2048; ++i) {
           // The stated length reaches far past the end of the file, and a search for endstream
           // finds nothing. Searching from each of the roughly 20,000 streams to the end would
           // take quadratic time.
           text += std::to_string(i) + " 0 obj << /Length 999999999 >> stream\n" +
                   std::string(1000, 'd') + "\n";
         }
         return bytesOf(text);
       }},
      {"overlapping objects", [] { return overlappingStrings(100000); }},
      {"400 x 400 lattice",
       [] {
         // With a line of text: a page with little of it is no puzzle before grids are sought.
         return onePage(
             "<< /Font << /F1 10 0 R >> >>",
             "BT /F1 10 Tf 20 20 Td (A lattice of lines, not a grid) Tj ET\n" + lattice(400),
             [](PdfBuilder& pdf) { pdf.object(10, "<< /Subtype /Type1 >>"); });
       }},
      {"200,000-glyph page",
       [] {
         // 250 strings of 1,000 letters make 250,000 glyphs, past the 200,000 of the name.
         return onePage("<< /Font << /F1 10 0 R >> >>",
                        "BT /F1 0.01 Tf " +
                            repeated("(" + std::string(1000, 'A') + ") Tj 0 -0.01 Td ", 250) + "ET",
                        [](PdfBuilder& pdf) { pdf.object(10, "<< /Subtype /Type1 >>"); });
       }},
      {"huge W array",
       [] {
         return onePage(fonts, "BT /F1 10 Tf (A) Tj ET", [](PdfBuilder& pdf) {
           pdf.object(10, "<< /Subtype /Type0 /DescendantFonts [11 0 R] >>");
           // Each triple gives codes 0 to 65535 the width 500. Filling in a width per code would
           // take 70,000 * 65,536 steps, over 4.5 billion.
           pdf.object(11,
                      "<< /Subtype /CIDFontType2 /W [" + repeated("0 65535 500 ", 70000) + "] >>");
         });
       }},
      {"huge bfrange table",
       [] {
         return onePage(fonts, "BT /F1 10 Tf (A) Tj ET", [](PdfBuilder& pdf) {
           // 600,000 ranges of 65,536 codes would expand to over 39 billion mappings. The text is
           // 12.6 million bytes long but repeats one line, so it compresses well.
           compressed(pdf, 13, "",
                      "beginbfrange " + repeated("<0000> <FFFF> <0041>\n", 600000) + "endbfrange");
           pdf.object(10, "<< /Subtype /Type1 /ToUnicode 13 0 R >>");
         });
       }},
      {"huge format 12 table",
       [] {
         return onePage(fonts, "BT /F1 10 Tf (A) Tj ET", [](PdfBuilder& pdf) {
           // Each group spans the whole 32-bit range. A 32-bit counter that runs up to and
           // including the last code would wrap round to 0 and never stop.
           const std::vector<Group> groups(100000, Group{0, 0xFFFFFFFF, 0});
           pdf.type0Font(10, "",
                         trueTypeProgram({{"cmap", cmapTable({{3, 10, format12(groups)}})}}));
         });
       }},
      {"megabyte ToUnicode texts",
       [] {
         // Three fonts whose maps give 65,536 codes a text of 512 bytes each.
         return onePage(fonts, "BT /F1 10 Tf /F2 10 Tf /F3 10 Tf ET", [](PdfBuilder& pdf) {
           // The page selects the three fonts but shows no text, so the cost lies in loading the
           // maps.
           for (int num : {10, 20, 30}) {
             // The range's target is 100,000 UTF-16 units long. Stored separately for 65,536
             // codes, it would come to over 6.5 billion units per font.
             compressed(
                 pdf, num + 3, "",
                 "1 beginbfrange <0000> <FFFF> <" + repeated("4E00", 100000) + "> endbfrange");
             pdf.object(num + 1, "<< /Subtype /CIDFontType2 >>");
             pdf.object(num, "<< /Subtype /Type0 /DescendantFonts [" + std::to_string(num + 1) +
                                 " 0 R] /ToUnicode " + std::to_string(num + 3) + " 0 R >>");
           }
         });
       }},
      {"non-finite matrices",
       [] {
         // Two scalings by 1e300 multiply to 1e600, beyond the largest double of about 1.8e308.
         // The matrix then holds infinities, and infinity times 0 gives NaN.
         return onePage(fonts,
                        "1e300 0 0 1e300 0 0 cm 1e300 0 0 1e300 0 0 cm BT /F1 10 Tf (AB) Tj ET",
                        [](PdfBuilder& pdf) { pdf.object(10, "<< /Subtype /Type1 >>"); });
       }},
  };
}

std::vector<std::uint8_t> hostilePdf(const std::string& name) {
  // The list is made anew on each call, but only the matching case builds its file.
  for (const HostilePdf& c : hostilePdfs()) {
    if (c.name == name) return c.make();
  }
  // An unknown name gives empty bytes, not an error.
  return {};
}

}  // namespace quillet::testing_support
