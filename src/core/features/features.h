#pragma once

namespace qx::features {

// A feature is the set of release channels that have it.
inline constexpr unsigned kNightly = 1, kBeta = 2, kStable = 4;

inline constexpr unsigned kServiceAccounts = kNightly | kBeta | kStable;
inline constexpr unsigned kPipedInput = kNightly | kBeta | kStable;
inline constexpr unsigned kAppIntegrationOffer = kNightly | kBeta;

inline constexpr unsigned kThisChannel = kBeta;

constexpr bool IsFeatureEnabled(unsigned channels) { return (channels & kThisChannel) != 0; }

}  // namespace qx::features
