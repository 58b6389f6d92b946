// The clipboard side of ask a friend.
#include <gtkmm/clipboard.h>

#include "game/assist/ask_friend.hpp"

namespace quillet::ask_friend {

Task<bool> shareAskFriend(std::string text) {
  auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
  if (!clipboard) co_return false;
  clipboard->set_text(text);
  co_return true;
}

}  // namespace quillet::ask_friend
