#pragma once

// The floating support button of the library: a warm pill with a white heart that beats
// now and then. The first tap (or the pointer over it) opens it to show "Support Free
// Games!"; a tap on the open button runs its action (the about page).

#include <gtkmm/drawingarea.h>
#include <pangomm/layout.h>

#include <chrono>
#include <functional>

namespace quillet {

class SupportButton : public Gtk::DrawingArea {
 public:
  explicit SupportButton(std::function<void()> action);
  ~SupportButton() override;

  bool isOpen() const { return open_; }
  // What a click does.
  void tap();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  void on_realize() override;
  void on_map() override;
  void on_unmap() override;
  void on_style_updated() override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Animation {
    Clock::time_point start;
    std::chrono::milliseconds length{0};
    bool running = false;
    double value(Clock::time_point now) const;
  };

  void setOpen(bool open);
  void beat();
  void shine();
  void animate();
  bool onTick();
  int closedWidth() const;
  int openWidth() const;
  double heartScale(Clock::time_point now) const;

  std::function<void()> action_;
  Glib::RefPtr<Pango::Layout> label_;
  bool open_ = false;
  double widthFrom_ = 0;
  Animation grow_, beat_, shine_;
  guint tick_ = 0;
  sigc::connection periodic_;
  sigc::connection closeLater_;
};

}  // namespace quillet
