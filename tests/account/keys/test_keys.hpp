#pragma once

#include "account/keys/recovery_key.hpp"

namespace quillet::testing_support {

// The recovery key of the bytes 0, 1, … 15, whose derived keys the tests know.
inline RecoveryKey countingKey() {
  RecoveryKey::Bytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return RecoveryKey(bytes);
}

}  // namespace quillet::testing_support
