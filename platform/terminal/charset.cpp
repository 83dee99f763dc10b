#include "charset.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "services/console/cp866.hpp"

namespace sixteen::terminal {

namespace {

// The glyphs of the control codes 0x00-0x1F and 0x7F on the period console.
constexpr char32_t control_glyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t house_glyph = 0x2302;

char32_t code_point(unsigned char code) {
  if (code < 0x20) return control_glyphs[code];
  if (code == 0x7F) return house_glyph;
  return cp866_code_point(code);
}

// "koi8-r", "KOI8R" and "koi8_r" are all KOI8R.
std::string squeezed(std::string_view name) {
  std::string out;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The iconv name of an 8-bit charset that has the Cyrillic letters; empty for any other.
std::string cyrillic_charset(std::string_view name) {
  static constexpr struct {
    std::string_view squeezed, iconv_name;
  } known[] = {{"KOI8R", "KOI8-R"},       {"KOI8U", "KOI8-U"},       {"CP866", "CP866"},
               {"IBM866", "CP866"},       {"866", "CP866"},          {"CP1251", "CP1251"},
               {"WINDOWS1251", "CP1251"}, {"ISO88595", "ISO-8859-5"}};
  const std::string key = squeezed(name);
  for (const auto& [squeezed_name, iconv_name] : known)
    if (key == squeezed_name) return std::string(iconv_name);
  return {};
}

}  // namespace

std::string locale_charset() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  // A locale object of our own, so that the program's global locale stays "C".
  if (locale_t locale = newlocale(LC_CTYPE_MASK, name == nullptr ? "" : name, locale_t{})) {
    std::string charset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return charset;
  }
  if (name == nullptr) return {};
  std::string_view rest(name);
  const auto dot = rest.find('.');
  if (dot == std::string_view::npos) return {};
  rest.remove_prefix(dot + 1);
  return std::string(rest.substr(0, rest.find('@')));
}

Glyphs glyphs_for(std::string_view charset) {
  Glyphs glyphs;
  const std::string target = cyrillic_charset(charset);
  iconv_t converter =
      target.empty() ? reinterpret_cast<iconv_t>(-1) : iconv_open(target.c_str(), "UTF-8");
  glyphs.charset_ = converter == reinterpret_cast<iconv_t>(-1) ? "UTF-8" : target;
  for (int code = 0; code < 256; ++code) {
    std::string glyph;
    append_utf8(glyph, code_point(static_cast<unsigned char>(code)));
    if (converter != reinterpret_cast<iconv_t>(-1) && code >= 0x20 && code != 0x7F) {
      char out[8];
      char* in_at = glyph.data();
      char* out_at = out;
      std::size_t in_left = glyph.size(), out_left = sizeof out;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      const bool converted =
          iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1) &&
          in_left == 0;
      glyph = converted ? std::string(out, out_at) : "?";
    } else if (converter != reinterpret_cast<iconv_t>(-1)) {
      glyph.assign(1, code == 0 ? ' ' : '?');  // no pictures of the controls in an 8-bit charset
    }
    glyphs.glyphs_[static_cast<std::size_t>(code)] = std::move(glyph);
  }
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
  return glyphs;
}

}  // namespace sixteen::terminal
