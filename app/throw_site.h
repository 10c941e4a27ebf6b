#pragma once
// Where an exception was raised: the module (executable or shared library) holding the throw
// and the address relative to that module's load address.
//
// Every throw in the objects linked with almazi_app goes through a wrapper of __cxa_throw
// (the link option -Wl,--wrap=__cxa_throw) that remembers its call site for the thrown object.
#include <cstdint>
#include <string>
#include <typeinfo>

namespace app {

struct ThrowSite {
  std::string module;         // the module's file name, without its folder
  std::uintptr_t offset = 0;  // the throw's address relative to the module
};

// The site of the throw that created `exceptionObject` (the most-derived address of the caught
// object, of dynamic type `type`). When that throw was not seen (a throw inside another
// library, or no object given), the executable's file name with offset 0.
ThrowSite ThrowSiteOf(const void* exceptionObject, const std::type_info* type);

}  // namespace app
