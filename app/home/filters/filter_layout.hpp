#pragma once

// The arrangement of the library filters: a head (the search field) and a run of controls
// with a gap before each. On one line the head takes the width the controls leave, 12
// before them; otherwise the head stands alone and the controls wrap under it, 8 below it
// and 8 between their lines, each line's controls centred on it vertically. A control that
// starts a line drops its gap. The widgets are kept whatever the arrangement (a focused
// search field keeps its focus and cursor when the arrangement changes).

#include <gtkmm/container.h>

#include <functional>
#include <vector>

namespace quillet::home_filters {

class FilterLayout : public Gtk::Container {
 public:
  // Whether a width gives one line; none: never (the compact filters).
  using OneLine = std::function<bool(int width)>;

  explicit FilterLayout(OneLine oneLine = nullptr);
  ~FilterLayout() override;

  void setHead(Gtk::Widget& head);
  void addControl(Gtk::Widget& control, int gapBefore);
  // Whether the last arrangement was one line.
  bool oneLine() const { return oneLine_; }

  static constexpr int headGap = 12;  // beside the head, on one line
  static constexpr int lineGap = 8;   // under the head and between lines of controls

 protected:
  GType child_type_vfunc() const override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  struct Control {
    Gtk::Widget* widget;
    int gap;
  };
  struct Placed {
    Gtk::Widget* widget;
    Gtk::Allocation at;
  };
  // Places every shown child in a box `width` wide from (0, 0); gives the height used.
  int arrange(int width, std::vector<Placed>* placed, bool* single) const;
  bool wantsOneLine(int width) const;

  OneLine decide_;
  Gtk::Widget* head_ = nullptr;
  std::vector<Control> controls_;
  bool oneLine_ = false;
};

}  // namespace quillet::home_filters
