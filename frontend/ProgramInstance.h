// Owns one of the program's single objects (a form, the printer object) and points its
// program-wide name at it while it exists; the name is cleared before the object goes, so nothing
// reaches one half destroyed.
#pragma once

#include <memory>
#include <utility>

template <typename T>
class TProgramInstance {
 public:
  explicit TProgramInstance(T*& name) : Name(name) {}
  ~TProgramInstance() { Reset(); }
  TProgramInstance(const TProgramInstance&) = delete;
  TProgramInstance& operator=(const TProgramInstance&) = delete;

  template <typename... TArgs>
  void Create(TArgs&&... args) {
    Reset();
    Instance = std::make_unique<T>(std::forward<TArgs>(args)...);
    Name = Instance.get();
  }
  void Reset() {
    Name = nullptr;
    Instance.reset();
  }
  T* Get() const { return Instance.get(); }

 private:
  T*& Name;
  std::unique_ptr<T> Instance;
};
