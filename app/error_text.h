#pragma once
// The texts of the two error boxes: the message loop's and the last-resort start-up box.
#include <QString>
#include <cstdint>
#include <exception>
#include <typeinfo>

namespace app {

// The class name and message of an error, as the boxes show them: core::Exception gives its
// own class name, any other std::exception "Exception", anything else "Exception" and no text.
struct ErrorDescription {
  QString className;
  QString message;
  const void* object = nullptr;          // the thrown object's most-derived address, when known
  const std::type_info* type = nullptr;  // and its dynamic type
};
ErrorDescription DescribeError(const std::exception_ptr& error);

// The message loop's box: a "." is added when the message is not empty and its last
// character's code is greater than that of "." ("x!" and "x)" get none, "x1" gets one).
QString LoopMessageText(const QString& message);

// "Exception %s in module %s at %p.\r\n%s%s\r\n", the address as eight hex digits; the last
// "%s" is "." when the message is not empty and does not already end in one.
QString StartupErrorText(const QString& className, const QString& module, std::uintptr_t address,
                         const QString& message);

}  // namespace app
