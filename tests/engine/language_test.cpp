// The language choice (stored choice, then LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and the filling of a
// translation's places. The catalogues themselves are tried in tests/shared/translations_test.cpp.
#include "engine/language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using wb::chooseLanguage;


namespace {

const std::vector<std::string> kAvailable = {"de", "fr", "es", "pt_BR", "pl", "it", "ja"};

struct ChoiceCase {
    const char* what;
    std::string stored;
    std::map<std::string, std::string> env;
    std::string expected;
};

TEST(LanguageChoice, StoredChoiceThenLanguageListThenTheFirstLocaleVariableSet) {
    const ChoiceCase cases[] = {
        {"nothing set", "", {}, "en"},
        {"LANG alone", "", {{"LANG", "de_DE.UTF-8"}}, "de"},
        {"LC_MESSAGES before LANG", "", {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, "fr"},
        {"LC_ALL before LC_MESSAGES", "", {{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LC_ALL", "it_IT.UTF-8"}}, "it"},
        {"LANGUAGE before LC_ALL", "", {{"LC_ALL", "it_IT.UTF-8"}, {"LANGUAGE", "pl"}}, "pl"},
        {"stored choice before all of them", "ja", {{"LANGUAGE", "pl"}, {"LC_ALL", "it_IT.UTF-8"}}, "ja"},
        {"stored English before a German desktop", "en", {{"LANG", "de_DE.UTF-8"}}, "en"},
        {"a stored name no longer shipped follows the desktop", "sv", {{"LANG", "es_ES.UTF-8"}}, "es"},
        {"LANGUAGE's list is tried in order", "", {{"LANGUAGE", "sv:nl:pt_BR:de"}}, "pt_BR"},
        {"a list with nothing shipped falls to the locale", "", {{"LANGUAGE", "sv:nl"}, {"LANG", "it_IT.UTF-8"}}, "it"},
        {"English in the list stops there", "", {{"LANGUAGE", "en_GB:de"}}, "en"},
        {"an empty variable counts as unset", "", {{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "fr_CA.UTF-8"}}, "fr"},
        {"the first variable set decides, shipped or not", "", {{"LC_ALL", "sv_SE.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "en"},
        {"C means English", "", {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, "en"},
        {"POSIX means English", "", {{"LANG", "POSIX"}}, "en"},
        {"C.UTF-8 means English", "", {{"LANG", "C.UTF-8"}}, "en"},
        {"encoding and modifier dropped", "", {{"LANG", "pl_PL.ISO-8859-2@euro"}}, "pl"},
        {"a region of a shipped language", "", {{"LANG", "de_AT.UTF-8"}}, "de"},
        {"Portugal's Portuguese takes the Brazilian one", "", {{"LANG", "pt_PT.UTF-8"}}, "pt_BR"},
        {"exact region wins", "", {{"LANG", "pt_BR.UTF-8"}}, "pt_BR"},
        {"a bare language", "", {{"LANGUAGE", "ja"}}, "ja"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto env = [&c](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(chooseLanguage(kAvailable, c.stored, env), c.expected);
    }
}

TEST(LanguageChoice, NothingShippedIsEnglish) {
    const auto env = [](const char* name) -> const char* { return std::string(name) == "LANG" ? "de_DE" : nullptr; };
    EXPECT_EQ(chooseLanguage({}, "", env), "en");
    EXPECT_EQ(chooseLanguage({}, "de", env), "en");
}

TEST(Fill, PlacesInOrderByNumberAndBraces) {
    struct Case {
        std::string pattern;
        std::string expected;
    };
    const Case cases[] = {
        {"Level {}", "Level 7"},
        {"{} of {}", "7 of Anna"},
        {"{1} hat {0}", "Anna hat 7"},
        {"{0}{0}", "77"},
        {"{{}} {}", "{} 7"},
        {"no places", "no places"},
        {"{} {} {}", "7 Anna {}"},  // a place without a value stays as written
        {"{5}", "{5}"},
        {"{x} {}", "{x} 7"},
        {"unclosed {", "unclosed {"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(wb::fill(c.pattern, 7, "Anna"), c.expected);
    }
    EXPECT_EQ(wb::fill("{}: {}", "Stars", std::string("kept")), "Stars: kept");
}

TEST(Translate, EmptyTextStaysEmptyAndUntranslatedTextsStayAsWritten) {
    // With no catalogue chosen, gettext would answer the empty text with a catalogue's header.
    EXPECT_STREQ(wb::tr(""), "");
    EXPECT_STREQ(wb::tr("A text nobody translated"), "A text nobody translated");
    EXPECT_EQ(wb::tr("Level {}", 3), "Level 3");
    EXPECT_EQ(wb::trn("{} life", "{} lives", 1), "1 life");
    EXPECT_EQ(wb::trn("{} life", "{} lives", 0), "0 lives");
    EXPECT_EQ(wb::trn("{} life", "{} lives", 2), "2 lives");
    EXPECT_EQ(wb::trn("{} life", "{} lives", -1), "-1 life");  // a negative count takes the form of its size
}

}  // namespace
