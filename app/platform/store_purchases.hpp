#pragma once

// In-app purchases of consumable tips. No store sells them to this desktop program:
// the desktop's service answers that purchases are unavailable, so a tip jar shows
// "Tips aren't available right now." The interface lets a store build plug its own in.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/async.hpp"

namespace quillet {

struct ProductDetails {
  std::string id;
  std::string price;  // as the store shows it
  double rawPrice = 0;
};

enum class PurchaseStatus { pending, purchased, error, restored, cancelled };

struct PurchaseUpdate {
  std::string productId;
  PurchaseStatus status;
  bool pendingCompletion = false;
};

class PurchaseService {
 public:
  virtual ~PurchaseService() = default;
  virtual Task<bool> isAvailable() = 0;
  virtual Task<std::vector<ProductDetails>> productDetails(std::vector<std::string> ids) = 0;
  // Starts the store's purchase flow; completes when the flow has started.
  virtual Task<void> buyConsumable(ProductDetails product) = 0;
  virtual Task<void> completePurchase(PurchaseUpdate update) = 0;
  // Subscribes to purchase updates; the returned function cancels the subscription.
  virtual std::function<void()> listen(
      std::function<void(std::vector<PurchaseUpdate>)> onUpdates) = 0;

  // The service of this build: on the desktop, one that is never available.
  static std::shared_ptr<PurchaseService> platform();
};

}  // namespace quillet
