#include "app/throw_site.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <typeinfo>

namespace app {
namespace {

struct RecordedThrow {
  const void* object = nullptr;
  const std::type_info* type = nullptr;
  void* returnAddress = nullptr;
};

// The most recent throws; an exception caught after a few nested throws and catches is still
// found. The type guards against a later exception of another type, thrown where this wrapper
// does not see it, at the address of a freed one. One thread throws, so no locking.
std::array<RecordedThrow, 16> recentThrows;
std::size_t nextSlot = 0;

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string ExecutableFileName() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.filename().string();
}

}  // namespace
}  // namespace app

extern "C" {

[[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destructor)(void*));

[[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
  app::recentThrows[app::nextSlot] = {object, type, __builtin_return_address(0)};
  app::nextSlot = (app::nextSlot + 1) % app::recentThrows.size();
  __real___cxa_throw(object, type, destructor);
}

}  // extern "C"

namespace app {

ThrowSite ThrowSiteOf(const void* exceptionObject, const std::type_info* type) {
  for (std::size_t i = 1; i <= recentThrows.size(); ++i) {
    const RecordedThrow& entry = recentThrows[(nextSlot + recentThrows.size() - i) % recentThrows.size()];
    Dl_info info{};
    if (entry.object == exceptionObject && type != nullptr && entry.type != nullptr && *entry.type == *type &&
        dladdr(entry.returnAddress, &info) != 0 && info.dli_fname != nullptr) {
      const auto offset = static_cast<std::uintptr_t>(static_cast<const char*>(entry.returnAddress) -
                                                      static_cast<const char*>(info.dli_fbase));
      return {FileNameOf(info.dli_fname), offset};
    }
  }
  return {ExecutableFileName(), 0};
}

}  // namespace app
