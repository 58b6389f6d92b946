#pragma once

// The about page ("Credits & Support"): who makes the program, the support card and
// buttons, the supporters, and the links around the product. Also the licences page
// it opens and the routine that opens it from anywhere.

#include <gtkmm/box.h>
#include <gtkmm/switch.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "about/supporters.hpp"
#include "platform/async.hpp"

namespace quillet {

class Settings;
class TipJar;

// The fixed addresses of the about page.
namespace about {
inline constexpr const char* kPatreon = "https://www.patreon.com/quillet";
inline constexpr const char* kKoFi = "https://ko-fi.com/quillet";
inline constexpr const char* kSupportMail = "support@quillet.app";
inline constexpr const char* kAuthor = "Quillet Games";
inline constexpr const char* kCopyright = "© 2026 Quillet Games";
std::string supportersUrl();
std::string privacyUrl();
std::string rulesUrl();
// "mailto:" and the support address with the subject of a problem report.
std::string reportMail();
}  // namespace about

class AboutPage : public Gtk::Box {
 public:
  AboutPage(std::shared_ptr<Settings> settings, std::function<void()> changed = {});
  ~AboutPage() override;

  // Whether the supporters download has ended.
  bool supportersLoaded() const { return supporters_.has_value(); }
  TipJar* tipJar() { return tipJar_.get(); }

 private:
  std::vector<Gtk::Widget*> build(bool wide);
  Gtk::Widget* supportCard();
  Gtk::Widget* supportButtons();
  Gtk::Widget* supportSwitch(const std::string& title, const std::string& key, bool& field);
  void fillSupporters();
  Task<void> loadSupporters();

  std::shared_ptr<Settings> settings_;
  std::function<void()> changed_;
  std::unique_ptr<TipJar> tipJar_;
  std::optional<std::vector<SupporterTier>> supporters_;
  Gtk::Box* supportersHolder_ = nullptr;
  Gtk::Box* buttonsHolder_ = nullptr;
  sigc::connection jarListener_;
  Lifetime lifetime_;
};

// The link rows of the about page (also shown by the settings dialog).
std::vector<Gtk::Widget*> aboutLinkRows();

// Pushes the about page, wrapped in BackKeys, onto the navigator that holds `from`.
void openAboutPage(Gtk::Widget& from, std::shared_ptr<Settings> settings,
                   std::function<void()> changed = {});

// The licences page: the licence notes registered at start-up and the version.
class LicencesPage : public Gtk::Box {
 public:
  LicencesPage();
};

// Adds the two licence notes of the program (start-up does this once).
void registerLicenceNotes();

}  // namespace quillet
