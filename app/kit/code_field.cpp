/*
 * Sizes an entry's text by measuring it in a scratch Pango layout and lowering the font size until
 * it fits. The work sits in one closure, run once at full size and then again on allocation, text
 * and style changes. It starts from the full size on each run, so text grows back when the field
 * widens or the code gets shorter.
 */
#include "kit/code_field.hpp"

#include <gtkmm/entry.h>

#include <algorithm>
#include <cmath>

#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

void fitCodeField(Gtk::Entry& entry, double px, double spacing) {
  auto attributesAt = [spacing](int size) {
    Pango::AttrList attributes;
    Pango::Attribute a = Pango::Attribute::create_attr_size_absolute(size);
    attributes.insert(a);
    Pango::Attribute bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attributes.insert(bold);
    Pango::Attribute gap =
        Pango::Attribute::create_attr_letter_spacing(static_cast<int>(spacing * PANGO_SCALE));
    attributes.insert(gap);
    return attributes;
  };
  auto fit = [&entry, px, attributesAt](int width) {
    const int full =
        static_cast<int>(std::lround(TextScaling::app(platformTextScale(), px) * PANGO_SCALE));
    Glib::ustring text = entry.get_text();
    if (text.empty()) text = entry.get_placeholder_text();
    int size = full;
    if (!text.empty() && width > 0) {
      auto layout = entry.create_pango_layout(text);
      // The letter spacing does not shrink with the size: a few rounds close in on the fit.
      for (int round = 0; round < 4; ++round) {
        Pango::AttrList attributes = attributesAt(size);
        layout->set_attributes(attributes);
        int w = 0, h = 0;
        layout->get_pixel_size(w, h);
        // A pixel to spare for the caret at the end.
        if (w + 2 <= width) break;
        // Scales by the ratio of room to measured width, less a sixteenth of a pixel, down to 6 px
        // at the least. At 20 px (20480 units), text 150 wide in a field of 100 gives 20480 * 98 /
        // 150 - 64 = 13316, about 13 px.
        size = std::max(PANGO_SCALE * 6, static_cast<int>(size * (width - 2.0) / w) - 64);
      }
    }
    // Setting attributes queues a resize, whose allocation runs this closure again; leaving when
    // the size is unchanged ends that cycle. Weight and spacing stay the same, so the size alone
    // is compared.
    Pango::AttrList now = entry.get_attributes();
    if (auto* list = now.gobj()) {
      PangoAttrIterator* it = pango_attr_list_get_iterator(list);
      const PangoAttribute* current = pango_attr_iterator_get(it, PANGO_ATTR_ABSOLUTE_SIZE);
      const bool same = current && reinterpret_cast<const PangoAttrInt*>(current)->value == size;
      pango_attr_iterator_destroy(it);
      if (same) return;
    }
    Pango::AttrList attributes = attributesAt(size);
    entry.set_attributes(attributes);
  };
  // Width 0 skips the shrinking, as the field has no allocation to fit yet.
  fit(0);
  auto area = [&entry] { return entry.get_text_area().get_width(); };
  entry.signal_size_allocate().connect([fit, area](Gtk::Allocation&) { fit(area()); });
  entry.signal_changed().connect([fit, area] { fit(area()); });
  entry.signal_style_updated().connect([fit, area] { fit(area()); });
}

}  // namespace quillet
