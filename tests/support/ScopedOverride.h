// Replacing a service for the length of a scope. Every service a test may replace has a setter
// that installs a new value and returns the one it replaced (SetSpooler, SetMessageDlgHandler,
// SetSettingsFileName, ...); TScopedOverride<Setter> calls it on construction and gives the old
// value back on destruction, so no fixture puts a service back by hand.
#pragma once

#include <utility>

namespace ScopedOverrideDetail {
template <typename T>
T ValueOf(T (*)(T));
}  // namespace ScopedOverrideDetail

template <auto Setter>
class TScopedOverride {
 public:
  using TValue = decltype(ScopedOverrideDetail::ValueOf(Setter));

  explicit TScopedOverride(TValue value) : Previous(Setter(std::move(value))) {}
  ~TScopedOverride() { Setter(std::move(Previous)); }
  TScopedOverride(const TScopedOverride&) = delete;
  TScopedOverride& operator=(const TScopedOverride&) = delete;

  // The value in force before, for an override that passes calls on to it.
  const TValue& Replaced() const { return Previous; }

 private:
  TValue Previous;
};
