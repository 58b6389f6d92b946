/*
 * Turns the store name fixed in the build into the links and row text of its review entry.
 * reviewListing runs the whole path: storeNamed turns the name into a Store, and listingOf turns
 * that into a listing. A name that matches no store ends as Store::direct, so such a build has no
 * listing rather than an error.
 */
#include "about/stores.hpp"

#include <array>

#include "l10n/app_localizations.hpp"
#include "platform/build_switches.hpp"

namespace quillet {

namespace {

// The match is exact, including case: "Steam" is not found and ends as direct. A new store needs a
// row here as well as a case in listingOf.
constexpr std::array<std::pair<Store, std::string_view>, 4> kNames{{
    {Store::direct, "direct"},
    {Store::play, "play"},
    {Store::microsoft, "microsoft"},
    {Store::steam, "steam"},
}};

constexpr std::string_view kPlayId = "app.quillet.quillet";
constexpr std::string_view kMicrosoftId = "9NQUILLET0001";
constexpr std::string_view kSteamAppId = "3141590";

}  // namespace

std::string StoreListing::label(const AppLocalizations& messages) const {
  switch (store) {
    case Store::play:
      return messages.storeRatePlay();
    case Store::microsoft:
      return messages.storeRateMicrosoft();
    case Store::steam:
    case Store::direct:
      break;
  }
  // Store::direct falls through to the Steam text because something must be returned; listingOf
  // makes no listing for it.
  return messages.storeReviewSteam();
}

Store storeNamed(std::string_view name) {
  for (auto& [store, storeName] : kNames) {
    if (storeName == name) return store;
  }
  return Store::direct;
}

Store currentStore() {
  return storeNamed(build::store());
}

std::optional<StoreListing> listingOf(Store store) {
  switch (store) {
    case Store::play:
      return StoreListing{store, "market://details?id=" + std::string(kPlayId),
                          "https://play.google.com/store/apps/details?id=" + std::string(kPlayId)};
    case Store::microsoft:
      return StoreListing{store,
                          "ms-windows-store://review/?ProductId=" + std::string(kMicrosoftId),
                          "https://apps.microsoft.com/detail/" + std::string(kMicrosoftId)};
    case Store::steam:
      return StoreListing{store, "steam://store/" + std::string(kSteamAppId),
                          "https://store.steampowered.com/app/" + std::string(kSteamAppId)};
    case Store::direct:
      break;
  }
  return std::nullopt;
}

std::optional<StoreListing> reviewListing() {
  return listingOf(currentStore());
}

}  // namespace quillet
