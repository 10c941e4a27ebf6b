/*
 * Builds the error boxes' texts: DescribeError unpacks an exception_ptr by rethrowing it, and each
 * formatter adds the final period its box wants.
 */
#include "app/error_text.h"

#include "data/core/exceptions.h"

namespace app {

ErrorDescription DescribeError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const core::Exception& e) {
    // dynamic_cast to const void* gives the address of the whole thrown object, not of its base
    // subobject.
    return {QString::fromLatin1(e.className()), QString::fromUtf8(e.what()), dynamic_cast<const void*>(&e), &typeid(e)};
  } catch (const std::exception& e) {
    return {QStringLiteral("Exception"), QString::fromUtf8(e.what()), dynamic_cast<const void*>(&e), &typeid(e)};
  } catch (...) {
    return {QStringLiteral("Exception"), QString(), nullptr, nullptr};
  }
}

QString LoopMessageText(const QString& message) {
  if (!message.isEmpty() && message.back() > u'.') {
    return message + u'.';
  }
  return message;
}

QString StartupErrorText(const QString& className, const QString& module, std::uintptr_t address,
                         const QString& message) {
  const QString period = !message.isEmpty() && !message.endsWith(u'.') ? QStringLiteral(".") : QString();
  // The address is padded to eight hex digits, then uppercased: 0x1a2b gives '00001A2B'.
  return QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n")
      .arg(className, module, QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper(), message, period);
}

}  // namespace app
