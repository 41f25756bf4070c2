#pragma once
// A callable passed down for the length of one call, without owning it: an
// append hands its hook what it is about to write for every entry, and a
// std::function there cost a construction (and at times an allocation) per
// entry for a callable that never outlives the call.
//
// A function_ref refers to the callable it was made from and must not
// outlive it: take one as a parameter, never keep one in a member or a
// variable made from a temporary.

#include <memory>
#include <type_traits>
#include <utility>

namespace tolvar {

template <typename Signature>
class function_ref;

template <typename Result, typename... Arguments>
class function_ref<Result(Arguments...)> {
 public:
  // Refers to nothing: calling it is not allowed, and it tests false.
  function_ref() = default;

  template <
      typename Callable,
      typename = std::enable_if_t<
          !std::is_same_v<std::remove_cv_t<std::remove_reference_t<Callable>>, function_ref> &&
          std::is_invocable_r_v<Result, Callable&, Arguments...>>>
  function_ref(Callable&& callable) noexcept  // NOLINT: made from any callable, as a parameter
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        call_([](void* object, Arguments... arguments) -> Result {
          return (*static_cast<std::remove_reference_t<Callable>*>(object))(
              std::forward<Arguments>(arguments)...);
        }) {}

  Result operator()(Arguments... arguments) const {
    return call_(object_, std::forward<Arguments>(arguments)...);
  }

  explicit operator bool() const { return call_ != nullptr; }

 private:
  void* object_ = nullptr;
  Result (*call_)(void*, Arguments...) = nullptr;
};

}  // namespace tolvar
