#pragma once
// The player's language: texts a player sees go through gettext (the catalogue of one text domain, standard
// .mo files under a locale folder, <folder>/<language>/LC_MESSAGES/<domain>.mo). A text with no translation
// in the chosen language, or with no catalogue at all, stays as written (English).
//
// Marking, for xgettext (keywords tr, trn:1,2, N_ and NN_:1,2):
//   tr("Play")                         the translation now
//   tr("Level {}", n)                  the translation with its places filled (see fill)
//   trn("{} life", "{} lives", n)      the plural form for n, its first place filled with n
//   N_("Bombs")                        marks a literal kept in a table; the table's user calls tr() on it
//   NN_("{} gem", "{} gems")           marks a plural pair kept in a table (both, comma-separated); trn()
// Texts that leave the game (analytics names, stored keys, server fields) are never marked.
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#define N_(text) text
#define NN_(singular, plural) singular, plural

namespace wb {

namespace detail {
std::string fillPlaces(std::string_view pattern, const std::vector<std::string>& values);
template <class T>
std::string placeText(const T& v) {
    std::ostringstream out;
    out << v;
    return out.str();
}
}  // namespace detail

// `pattern` with its places filled: "{}" takes the next value in order, "{0}", "{1}" ... a value by its
// position (so a translation may reorder them). "{{" and "}}" write a brace. A place without a value is
// left as written.
template <class... Args>
std::string fill(std::string_view pattern, const Args&... values) {
    return detail::fillPlaces(pattern, {detail::placeText(values)...});
}

// The translation of `msgid` in the current language, or `msgid` itself.
const char* tr(const char* msgid);
inline std::string tr(const std::string& msgid) { return tr(msgid.c_str()); }
template <class First, class... Rest>
std::string tr(const char* msgid, const First& first, const Rest&... rest) {
    return wb::fill(tr(msgid), first, rest...);
}
// The plural form of the current language for `n` (English: `singular` for 1, else `plural`), filled with
// `n` and then `rest`.
const char* trnPattern(const char* singular, const char* plural, long long n);
template <class... Rest>
std::string trn(const char* singular, const char* plural, long long n, const Rest&... rest) {
    return wb::fill(trnPattern(singular, plural, n), n, rest...);
}

// The language to use, as a catalogue name ("de", "pt_BR"): `stored` when it names one of `available`,
// else from the desktop: each entry of LANGUAGE (a colon-separated list) in turn, then the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty (it alone decides, as in the C library), else
// "en". "C" and "POSIX" mean English. A name matches an available one exactly once its encoding and
// modifier are dropped ("pt_BR.UTF-8@x" -> "pt_BR"), else by its language alone ("de_AT" -> "de",
// "pt_PT" -> "pt_BR" when that is the one Portuguese). `env` reads a variable (nullptr when not set).
std::string chooseLanguage(const std::vector<std::string>& available, std::string_view stored,
                           const std::function<const char*(const char*)>& env);

// Uses the catalogues of `domain` under `localeFolder` from now on, in `language` ("en" or an unknown name:
// the texts as written). Texts already made keep their words; the caller builds its screens again.
void setLanguage(const std::string& domain, const std::string& localeFolder, const std::string& language);
// The language last set ("en" before any).
const std::string& currentLanguage();
// The desktop's locale variable `name` (nullptr when not set) as the game started with it: setLanguage()
// sets LANGUAGE for the C library's catalogues, so its earlier value is kept here.
const char* desktopLocaleVariable(const char* name);

}  // namespace wb
