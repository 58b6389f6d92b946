/*
 * Runs the purchase of tips and keeps the state a page shows: products, loading, busy and message.
 * The constructor subscribes to purchase updates and then starts loading; a tip only begins in
 * startTip, and its outcome arrives later through onPurchases. The coroutines run detached and can
 * outlast the jar, so each holds its own reference to the service and checks a lifetime token
 * after waiting, before it touches a member.
 */
#include "about/tip_jar.hpp"

#include <algorithm>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"

namespace quillet {

TipJar::TipJar(std::shared_ptr<PurchaseService> service) : service_(std::move(service)) {
  unsubscribe_ = service_->listen([this](std::vector<PurchaseUpdate> updates) {
    if (!disposed_) onPurchases(std::move(updates)).detach();
  });
  load().detach();
}

TipJar::~TipJar() {
  dispose();
}

void TipJar::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (unsubscribe_) std::exchange(unsubscribe_, nullptr)();
}

void TipJar::notify() {
  // State can still change after dispose; only the signal falls silent.
  if (!disposed_) changed_.emit();
}

Task<void> TipJar::load() {
  auto alive = lifetime_.token();
  auto service = service_;
  std::vector<ProductDetails> found;
  try {
    bool available = co_await service->isAvailable();
    if (available) {
      std::vector<std::string> ids(std::begin(kProductIds), std::end(kProductIds));
      found = co_await service->productDetails(std::move(ids));
      std::stable_sort(
          found.begin(), found.end(),
          [](const ProductDetails& a, const ProductDetails& b) { return a.rawPrice < b.rawPrice; });
    }
  } catch (const std::exception&) {
    // A failed query ends like an unavailable store: no products, but loading is over.
    found.clear();
  }
  if (!alive) co_return;
  products_ = std::move(found);
  loading_ = false;
  notify();
}

void TipJar::tip(const ProductDetails& product) {
  startTip(product).detach();
}

Task<void> TipJar::startTip(ProductDetails product) {
  auto alive = lifetime_.token();
  auto service = service_;
  busy_ = true;
  message_.reset();
  notify();
  bool started = true;
  try {
    co_await service->buyConsumable(std::move(product));
  } catch (const std::exception&) {
    started = false;
  }
  // A purchase that started leaves busy_ set; onPurchases clears it when the outcome arrives.
  if (!alive || started) co_return;
  busy_ = false;
  message_ = L10n::current().tipsCouldNotStart();
  notify();
}

Task<void> TipJar::onPurchases(std::vector<PurchaseUpdate> updates) {
  auto alive = lifetime_.token();
  auto service = service_;
  for (const auto& update : updates) {
    const AppLocalizations& t = L10n::current();
    switch (update.status) {
      case PurchaseStatus::pending:
        // Pending is not final, so busy_ stays as it is.
        message_ = t.tipsPending();
        break;
      case PurchaseStatus::purchased:
      case PurchaseStatus::restored:
        message_ = t.tipsThanks();
        busy_ = false;
        break;
      case PurchaseStatus::error:
        message_ = t.tipsFailed();
        busy_ = false;
        break;
      case PurchaseStatus::cancelled:
        // A cancelled tip sets no message of its own.
        busy_ = false;
        break;
    }
    if (update.pendingCompletion) {
      try {
        // A failure to complete is swallowed so that the remaining updates are still handled.
        co_await service->completePurchase(update);
      } catch (const std::exception&) {
      }
      if (!alive) co_return;
    }
  }
  notify();
}

}  // namespace quillet
