#pragma once

// The themes page: one of the eight built-in colour schemes, or a custom scheme of two
// colours picked from a fixed set of swatches. Every choice is stored, saved and
// applied at once.

#include <gtkmm/box.h>
#include <gtkmm/flowbox.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "theme/theme.hpp"

namespace quillet {

class Settings;

class ThemesPage : public Gtk::Box {
 public:
  explicit ThemesPage(std::shared_ptr<Settings> settings);
  ~ThemesPage() override;

  // The 39 swatch colours: twelve hues at lightness 0.62, 0.48 and 0.34, then three greys.
  static const std::vector<Argb>& customSwatches();

  Argb first() const { return first_; }
  Argb second() const { return second_; }
  // Applies a scheme: stores and saves it, then publishes it. A failed save is shown in a
  // message bar; the scheme is still published for this run.
  void use(const AppScheme& scheme);
  // Picks a swatch colour for the first or second custom colour.
  void pick(bool firstColour, Argb colour);
  // Whether the custom scheme had to be darkened (the note is shown).
  bool adjusted() const;

 private:
  void build();
  void scheduleBuild();

  std::shared_ptr<Settings> settings_;
  Argb first_;
  Argb second_;
  Gtk::Box* content_ = nullptr;
  sigc::connection schemeListener_;
  sigc::connection pending_;
};

}  // namespace quillet
