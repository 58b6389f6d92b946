/*
 * Builds the widgets for choosing the program's language and, outside English, for reporting a
 * translation. A pick travels from the list's signal through an idle callback into the caller's
 * `update`, which runs the step that stores the id and switches the language. The widgets are
 * managed, so the container they are added to takes them over.
 */
#include "settings/language_settings.hpp"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "settings/translation_report.hpp"
#include "shell/open_link.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

std::vector<Gtk::Widget*> languageSettingsRows(std::shared_ptr<Settings> settings,
                                               std::function<void(std::function<void()>)> update) {
  const AppLocalizations& messages = L10n::current();
  Locale locale = L10n::currentLocale();
  std::vector<Gtk::Widget*> rows;

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  row->set_name("language");
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  auto* title = Gtk::make_managed<Gtk::Label>(messages.settingsLanguageSection());
  title->set_xalign(0);
  title->get_style_context()->add_class("quillet-row-title");
  row->pack_start(*title, false, false);
  auto* choice = Gtk::make_managed<Gtk::ComboBoxText>();
  choice->append("system", messages.settingsLanguageDevice());
  for (const auto& language : L10n::languages()) choice->append(language.id, language.name);
  // A stored id that is not a known language shows as "system". The selection is made before the
  // handler is connected, so it does not count as a change by the user.
  choice->set_active_id(L10n::isLanguage(settings->language) ? settings->language : "system");
  choice->signal_changed().connect([choice, settings, update] {
    std::string id = choice->get_active_id();
    if (id.empty()) id = "system";
    if (id == settings->language) return;
    // The change lays the settings out again, this menu included: not inside its own signal.
    Glib::signal_idle().connect_once([settings, update, id] {
      // Tested again because the setting may have changed between the signal and this idle call.
      // The callback holds copies and not `choice`, which the new layout may already have
      // replaced.
      if (id == settings->language) return;
      update([settings, id] {
        settings->language = id;
        L10n::choice().set(id);
      });
    });
  });
  row->pack_start(*choice, false, false);
  rows.push_back(row);

  if (!L10n::isEnglish(locale)) {
    auto* report = Gtk::make_managed<Gtk::Button>();
    report->set_name("report-translation");
    report->set_relief(Gtk::RELIEF_NONE);
    report->get_style_context()->add_class("quillet-text-button");
    report->set_halign(Gtk::ALIGN_START);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    content->pack_start(*glyph(icons::translate, 18, themeColors().primary), false, false);
    content->pack_start(*Gtk::make_managed<ButtonLabel>(messages.settingsReportTranslation()), true,
                        true);
    report->add(*content);
    // Built now and copied into the handler, which then needs neither `messages` nor `locale` when
    // the click comes.
    std::string uri = translationReportUri(messages, locale);
    // A mail program that cannot be started is not reported.
    report->signal_clicked().connect([uri] { launchLink(uri); });
    report->set_margin_start(8);
    report->show_all();
    rows.push_back(report);
  }
  for (auto* w : rows) w->show_all();
  return rows;
}

}  // namespace quillet
