// SPDX-License-Identifier: Apache-2.0
// The one way a call reports a failure that is part of its job (a bad option, a card that is
// unfit, a module that will not load): its value, or the words for the user. Exceptions are for
// what no caller plans for; the rule is in docs/architecture.md.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kvt {

// Why a call failed, as the user reads it: no program name before it, no full stop after it,
// so that the caller can put it into its own sentence.
struct Failure {
    std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

// A value of T or a Failure. Asking a failed result for its value, or a good one for its error,
// is a programming error and throws (std::bad_variant_access, std::bad_optional_access).
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Failure& failure() const { return std::get<1>(state_); }
    const std::string& error() const { return failure().message; }

  private:
    std::variant<T, Failure> state_;
};

// Success without a value, or a Failure.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }

    const Failure& failure() const { return failure_.value(); }
    const std::string& error() const { return failure().message; }

  private:
    std::optional<Failure> failure_;
};

}  // namespace kvt
