// GoogleTest's customisation header, found before Debian's empty one by the
// Windows build (cmake/toolchain-mingw-i686.cmake puts this folder first on
// the include path and builds GoogleTest and the tests with
// GTEST_IS_THREADSAFE=0, see there).
//
// Without its thread-safety layer GoogleTest still builds its Windows death
// tests, which hold process and event handles in an AutoHandle, a class that
// gtest-port.h declares and gtest-port.cc defines only with that layer. It
// is given here, as GoogleTest defines it.
#ifndef VELKARD_GTEST_CUSTOM_GTEST_PORT_H_
#define VELKARD_GTEST_CUSTOM_GTEST_PORT_H_

#if defined(_WIN32) && defined(GTEST_IS_THREADSAFE) && !GTEST_IS_THREADSAFE

extern "C" __declspec(dllimport) int __stdcall CloseHandle(void* handle);

namespace testing {
namespace internal {

class AutoHandle {
 public:
  typedef void* Handle;
  AutoHandle() : handle_(invalid()) {}
  explicit AutoHandle(Handle handle) : handle_(handle) {}
  ~AutoHandle() { Reset(); }

  Handle Get() const { return handle_; }
  void Reset() { Reset(invalid()); }
  void Reset(Handle handle)
  {
    if (handle_ != handle) {
      if (IsCloseable())
        ::CloseHandle(handle_);
      handle_ = handle;
    }
  }

 private:
  // INVALID_HANDLE_VALUE, without <windows.h>.
  static Handle invalid() { return reinterpret_cast<Handle>(-1); }
  // Neither NULL nor INVALID_HANDLE_VALUE: a handle to close.
  bool IsCloseable() const { return handle_ != nullptr && handle_ != invalid(); }

  Handle handle_;

  AutoHandle(const AutoHandle&) = delete;
  AutoHandle& operator=(const AutoHandle&) = delete;
};

}  // namespace internal
}  // namespace testing

#endif

#endif  // VELKARD_GTEST_CUSTOM_GTEST_PORT_H_
