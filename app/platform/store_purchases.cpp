/*
 * Supplies a purchase service that offers no products, refuses to buy and never reports an update,
 * so callers need no special case for a missing store.
 */
#include "platform/store_purchases.hpp"

#include <stdexcept>

namespace quillet {

namespace {

class NoPurchases : public PurchaseService {
 public:
  Task<bool> isAvailable() override { co_return false; }
  Task<std::vector<ProductDetails>> productDetails(std::vector<std::string>) override {
    co_return std::vector<ProductDetails>();
  }
  Task<void> buyConsumable(ProductDetails) override {
    throw std::runtime_error("no store sells tips to this program");
    // The co_return makes this body a coroutine, so the exception goes to the task's promise
    // instead of straight out of the call.
    co_return;
  }
  Task<void> completePurchase(PurchaseUpdate) override { co_return; }
  std::function<void()> listen(std::function<void(std::vector<PurchaseUpdate>)>) override {
    return [] {};
  }
};

}  // namespace

std::shared_ptr<PurchaseService> PurchaseService::platform() {
  static auto service = std::make_shared<NoPurchases>();
  return service;
}

}  // namespace quillet
