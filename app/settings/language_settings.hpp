#pragma once

// The language section of the settings: a drop-down list that picks the language of
// the whole program and, for every language but English, a button that mails a
// translation problem to the maker.

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <vector>

namespace quillet {

class Settings;

// `update` applies a change: it runs the change, redraws the settings and saves them.
std::vector<Gtk::Widget*> languageSettingsRows(std::shared_ptr<Settings> settings,
                                               std::function<void(std::function<void()>)> update);

}  // namespace quillet
