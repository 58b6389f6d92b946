#pragma once

// A feed's badge: its country's flag beside a pill with its language code, or the pill
// alone where the title holding it is narrow or the feed has no country. The whole badge
// reads as the language's name.

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

#include "platform/color_scheme.hpp"
#include "sources/catalog/feed_languages.hpp"

namespace quillet {

enum class FeedBadgeLook { both };

namespace feed_badge_detail {

// The flag image of `country` ("assets/flags/<country>.png"), 21 × 14, scaled to cover,
// with rounded corners and a thin outline; `fallback` (managed, may be null) stands in
// when the image cannot be loaded.
class Flag : public Gtk::Box {
 public:
  Flag(const std::string& country, Gtk::Widget* fallback);
  bool loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
};

// The capsule with the language code, in `color` or the theme's secondary colour.
class LanguagePill : public Gtk::Label {
 public:
  LanguagePill(const std::string& code, std::optional<Argb> color);

 private:
  void restyle();

  std::optional<Argb> color_;
  Glib::RefPtr<Gtk::CssProvider> style_;
};

}  // namespace feed_badge_detail

class FeedBadge : public Gtk::Box {
 public:
  FeedBadge(std::string language, std::string country, FeedBadgeLook look = FeedBadgeLook::both,
            std::optional<Argb> color = std::nullopt);

  const std::string& label() const { return label_; }
  // Whether the flag shows now (it follows the room of the title above).
  bool showsFlag() const { return flag_ != nullptr; }

 protected:
  void on_hierarchy_changed(Gtk::Widget* previous) override;

 private:
  void rebuild();

  std::string language_, country_;
  std::optional<Argb> color_;
  std::string label_;
  Gtk::Widget* flag_ = nullptr;
  Gtk::Widget* pill_ = nullptr;
  sigc::connection roomChanged_;
};

}  // namespace quillet
