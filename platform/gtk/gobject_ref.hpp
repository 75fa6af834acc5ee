// Ownership of GLib's counted objects, and signal handlers that own their
// C++ callable, so that no reference or closure is given back by hand.
#pragma once
#include <glib-object.h>

#include <type_traits>
#include <utility>

namespace tamblin::platform::gtk {

// One counted reference to a T, given back when the handle goes. Ref and
// Unref are the type's own functions (GObjects share g_object_ref/unref;
// boxed types such as WebKitScriptMessageReply have theirs).
template <typename T, auto Ref, auto Unref>
class CountedRef {
 public:
  CountedRef() = default;
  // Takes over a reference the caller owns: a new object, or a result the
  // documentation marks "transfer full".
  [[nodiscard]] static CountedRef adopt(T* object) {
    CountedRef handle;
    handle.object_ = object;
    return handle;
  }
  // Takes a reference of its own, for objects lent to the caller.
  [[nodiscard]] static CountedRef ref(T* object) {
    if (object) Ref(object);
    return adopt(object);
  }

  CountedRef(const CountedRef& other) : object_(other.object_) {
    if (object_) Ref(object_);
  }
  CountedRef(CountedRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  CountedRef& operator=(CountedRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~CountedRef() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (T* object = std::exchange(object_, nullptr)) Unref(object);
  }

 private:
  T* object_ = nullptr;
};

namespace detail {
inline void object_ref(gpointer object) { g_object_ref(object); }
inline void object_unref(gpointer object) { g_object_unref(object); }
}  // namespace detail

template <typename T>
using ObjectRef = CountedRef<T, detail::object_ref, detail::object_unref>;

namespace detail {

template <typename Signature>
struct SignalTrampoline;

template <typename R, typename... Args>
struct SignalTrampoline<R(Args...)> {
  template <typename F>
  static R call(Args... args, gpointer handler) {
    return (*static_cast<F*>(handler))(args...);
  }
};

}  // namespace detail

// Connects `handler` to a signal of `instance`. Signature is the signal's
// C signature without its trailing user-data pointer, e.g.
// void(GtkWidget*). The connection owns the handler: it is destroyed when the
// handler is disconnected or the instance is finalized.
template <typename Signature, typename F>
gulong connect_signal(gpointer instance, const char* signal, F handler, GConnectFlags flags = GConnectFlags{}) {
  using Handler = std::decay_t<F>;
  return g_signal_connect_data(
      instance, signal, G_CALLBACK(&detail::SignalTrampoline<Signature>::template call<Handler>),
      new Handler(std::move(handler)), [](gpointer data, GClosure*) { delete static_cast<Handler*>(data); }, flags);
}

}  // namespace tamblin::platform::gtk
