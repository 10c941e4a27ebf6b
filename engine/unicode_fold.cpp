/*
 * Lower-cases UTF-8 text one code point at a time. ASCII bytes are folded directly; other valid
 * sequences are decoded, mapped through towlower_l in a ctype locale that is built once, and
 * encoded again. A byte that does not begin a valid sequence is copied alone. foldCase returns a
 * new string, while foldCaseInto clears and refills the caller's buffer.
 */
#include "engine/unicode_fold.h"

#include <locale.h>
#include <wctype.h>

namespace engine {
namespace {

locale_t foldLocale() {
  // The language initialises this static exactly once, even with several threads; when "C.UTF-8"
  // cannot be created, the plain "C" locale is used instead, and the locale is kept for the whole
  // process.
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l != static_cast<locale_t>(nullptr) ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

// The code point at text[i] and its length in bytes; length 0 for an invalid sequence.
char32_t decode(std::string_view text, size_t i, size_t& length) {
  const auto b = static_cast<unsigned char>(text[i]);
  // The lead byte sets the length: C2 to DF give 2 bytes and E0 to EF give 3, while bytes 80 to C1
  // give 0, which rejects stray continuation bytes and the overlong two-byte forms C0 and C1.
  int n = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || i + static_cast<size_t>(n) > text.size()) {
    length = 0;
    return 0;
  }
  // 0x7F >> n keeps the payload bits of the lead byte: for n = 2 the mask is 0x1F, so C3 A9 gives
  // 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = b & (0x7F >> n);
  for (int k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
    if ((c & 0xC0) != 0x80) {
      length = 0;
      return 0;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong three- and four-byte forms, values above U+10FFFF and UTF-16 surrogates are refused,
  // so each accepted code point has only its shortest encoding.
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    length = 0;
    return 0;
  }
  length = static_cast<size_t>(n);
  return cp;
}

// Uses the shortest form: one byte below 0x80, two below 0x800, three below 0x10000, and four
// otherwise.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void foldCaseInto(std::string_view text, std::string& out) {
  out.clear();
  // Reserves the input's length, which equals the output's length whenever no fold changes a
  // character's byte count.
  out.reserve(text.size());
  const locale_t locale = foldLocale();
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
      ++i;
      continue;
    }
    size_t length = 0;
    const char32_t cp = decode(text, i, length);
    // An invalid lead byte or sequence copies just that first byte and goes on at the next one, so
    // a stray byte cannot swallow the valid text after it.
    if (length == 0) {
      out += text[i];
      ++i;
      continue;
    }
    encode(static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale)), out);
    i += length;
  }
}

std::string foldCase(std::string_view text) {
  std::string out;
  foldCaseInto(text, out);
  return out;
}

}  // namespace engine
