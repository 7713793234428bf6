#include "engine/language.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>

#include "engine/log.h"

// The C library's count of catalogue changes: raising it makes gettext look up its catalogues again after
// LANGUAGE changed (the GNU gettext manual's way of switching languages in a running program).
extern "C" int _nl_msg_cat_cntr;

namespace wb {

namespace {
std::string gLanguage = "en";
bool gDesktopLanguageKept = false;
bool gDesktopLanguageSet = false;
std::string gDesktopLanguage;

// "pt_BR.UTF-8@euro" -> "pt_BR".
std::string bareName(std::string_view name) {
    const std::size_t end = name.find_first_of(".@");
    return std::string(name.substr(0, end));
}

std::string languagePart(std::string_view name) { return std::string(name.substr(0, name.find('_'))); }

// The available name `wanted` stands for, or "" when none.
std::string match(const std::vector<std::string>& available, std::string_view wanted) {
    const std::string bare = bareName(wanted);
    if (bare.empty()) return "";
    if (bare == "C" || bare == "POSIX") return "en";
    for (const std::string& a : available) {
        if (a == bare) return a;
    }
    const std::string lang = languagePart(bare);
    if (lang == "en") return "en";
    for (const std::string& a : available) {
        if (languagePart(a) == lang) return a;
    }
    return "";
}
}  // namespace

namespace detail {
std::string fillPlaces(std::string_view pattern, const std::vector<std::string>& values) {
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c == '{') {
            const std::size_t close = pattern.find('}', i);
            if (close != std::string_view::npos) {
                const std::string_view inside = pattern.substr(i + 1, close - i - 1);
                std::size_t index = next;
                bool ok = true;
                if (inside.empty()) {
                    ++next;
                } else if (inside.size() <= 2 && inside.find_first_not_of("0123456789") == std::string_view::npos) {
                    index = static_cast<std::size_t>(std::stoi(std::string(inside)));
                } else {
                    ok = false;
                }
                if (ok && index < values.size()) {
                    out += values[index];
                    i = close;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}
}  // namespace detail

const char* tr(const char* msgid) {
    // The empty text's "translation" is a catalogue's header.
    if (!msgid || !*msgid) return msgid ? msgid : "";
    return gettext(msgid);
}

const char* trnPattern(const char* singular, const char* plural, long long n) {
    const unsigned long count = n < 0 ? static_cast<unsigned long>(-(n + 1)) + 1u : static_cast<unsigned long>(n);
    return ngettext(singular, plural, count);
}

std::string chooseLanguage(const std::vector<std::string>& available, std::string_view stored,
                           const std::function<const char*(const char*)>& env) {
    if (!stored.empty()) {
        if (stored == "en") return "en";
        for (const std::string& a : available) {
            if (a == stored) return a;
        }
    }
    if (const char* list = env("LANGUAGE"); list && *list) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string m = match(available, rest.substr(0, colon));
            if (!m.empty()) return m;
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = env(var);
        if (!v || !*v) continue;
        const std::string m = match(available, v);
        return m.empty() ? "en" : m;
    }
    return "en";
}

void setLanguage(const std::string& domain, const std::string& localeFolder, const std::string& language) {
    // Messages follow LANGUAGE only under a locale other than "C"; C.UTF-8 is built into the C library, so
    // the chosen language works whatever locales the machine has. Numbers and the rest stay as they are.
    if (!std::setlocale(LC_MESSAGES, "C.UTF-8")) logWarning("the C.UTF-8 locale is missing: texts stay in English");
    bindtextdomain(domain.c_str(), localeFolder.c_str());
    bind_textdomain_codeset(domain.c_str(), "UTF-8");
    textdomain(domain.c_str());
    gLanguage = language.empty() ? "en" : language;
    if (!gDesktopLanguageKept) {
        const char* before = std::getenv("LANGUAGE");
        gDesktopLanguageSet = before != nullptr;
        gDesktopLanguage = before ? before : "";
        gDesktopLanguageKept = true;
    }
    setenv("LANGUAGE", gLanguage.c_str(), 1);
    ++_nl_msg_cat_cntr;
}

const std::string& currentLanguage() { return gLanguage; }

const char* desktopLocaleVariable(const char* name) {
    if (gDesktopLanguageKept && std::string_view(name) == "LANGUAGE")
        return gDesktopLanguageSet ? gDesktopLanguage.c_str() : nullptr;
    return std::getenv(name);
}

}  // namespace wb
