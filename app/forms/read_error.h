#pragma once
// The error raised for a form description that names an unknown class, property, value or
// component.
#include <string>

#include "data/core/exceptions.h"

namespace app {

class EReadError : public core::Exception {
 public:
  using core::Exception::Exception;
  const char* className() const override { return "EReadError"; }
};

}  // namespace app
