#pragma once

// The tip jar of store builds that sell tips: the tip products on offer (cheapest
// first), whether a tip is in progress, and the message to show. It lives as long as
// the about page that made it and tells the page after every change.

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async.hpp"
#include "platform/store_purchases.hpp"

namespace quillet {

class TipJar {
 public:
  static constexpr const char* kProductIds[] = {"tip_small", "tip_medium", "tip_large"};

  explicit TipJar(std::shared_ptr<PurchaseService> service = PurchaseService::platform());
  ~TipJar();
  TipJar(const TipJar&) = delete;
  TipJar& operator=(const TipJar&) = delete;

  const std::vector<ProductDetails>& products() const { return products_; }
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& message() const { return message_; }

  void tip(const ProductDetails& product);
  // Stops the jar: it never notifies again.
  void dispose();

  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  Task<void> load();
  Task<void> startTip(ProductDetails product);
  Task<void> onPurchases(std::vector<PurchaseUpdate> updates);
  void notify();

  std::shared_ptr<PurchaseService> service_;
  std::vector<ProductDetails> products_;
  bool loading_ = true;
  bool busy_ = false;
  bool disposed_ = false;
  std::optional<std::string> message_;
  std::function<void()> unsubscribe_;
  sigc::signal<void()> changed_;
  Lifetime lifetime_;
};

}  // namespace quillet
