// The dictionary forms that Debian's Ukrainian morphology dictionary gives, and the dictionaries that
// cannot serve.
#include "ui/suggestions/morphology_dictionary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using uainflect::debian_ukrainian_morphology;
using uainflect::MAX_DICTIONARY_FORMS;
using uainflect::morphology_dictionary;
using uainflect::morphology_files;
using uainflect::morphology_unavailable;

class DebianDictionary : public ::testing::Test {
  protected:
    // Loaded once: it takes a second of processor time, several under the sanitizers.
    static void SetUpTestSuite() {
        dictionary = std::make_unique<morphology_dictionary>(debian_ukrainian_morphology());
    }
    static void TearDownTestSuite() { dictionary.reset(); }
    static std::unique_ptr<morphology_dictionary> dictionary;
};
std::unique_ptr<morphology_dictionary> DebianDictionary::dictionary;

struct form_case {
    const char* name;
    std::string word;
    std::vector<std::string> expected;  ///< all of them among the forms, in this order
};

class FormsOf : public DebianDictionary, public ::testing::WithParamInterface<form_case> {};

TEST_P(FormsOf, IncludeTheDictionaryForms) {
    const std::vector<std::string> forms = dictionary->dictionary_forms(GetParam().word);
    auto at = forms.begin();
    for (const std::string& expected : GetParam().expected) {
        at = std::find(at, forms.end(), expected);
        ASSERT_NE(at, forms.end()) << expected << " missing or out of order; got "
                                   << ::testing::PrintToString(forms);
    }
    EXPECT_LE(forms.size(), MAX_DICTIONARY_FORMS);
}

INSTANTIATE_TEST_SUITE_P(
    Debian, FormsOf,
    ::testing::Values(
        form_case{"noun_dative", "воді", {"вода"}}, form_case{"noun_genitive", "книжки", {"книжка"}},
        form_case{"noun_instrumental_vowel_change", "столом", {"стіл"}},
        form_case{"adjective_two_forms", "новому", {"новий", "нове"}},
        form_case{"verb_present", "читаю", {"читати"}}, form_case{"verb_past", "читав", {"читати"}},
        form_case{"verb_past_other_stem", "пішов", {"піти"}},
        form_case{"verb_and_noun_in_the_dictionary_s_order", "води", {"водити", "вода"}},
        form_case{"capital_letter", "Воді", {"вода"}}, form_case{"capitals_throughout", "КНИЖКИ", {"книжка"}},
        form_case{"typographic_apostrophe", "м\u2019яті", {"м'ята"}},
        form_case{"modifier_letter_apostrophe", "м\u02BCяті", {"м'ята"}},
        form_case{"stress_mark", "воді\u0301", {"вода"}}),
    [](const ::testing::TestParamInfo<form_case>& info) { return std::string(info.param.name); });

struct no_form_case {
    const char* name;
    std::string word;
};

class NoFormsOf : public DebianDictionary, public ::testing::WithParamInterface<no_form_case> {};

TEST_P(NoFormsOf, AreOffered) {
    EXPECT_EQ(dictionary->dictionary_forms(GetParam().word), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Debian, NoFormsOf,
    // A dictionary form stems to itself, and a suppletive form is not stemmed at all: the word itself is
    // all the dictionary gives for them.
    ::testing::Values(no_form_case{"nonsense", "кхвщьпр"}, no_form_case{"latin_nonsense", "xyzzy"},
                      no_form_case{"dictionary_form_itself", "вода"},
                      no_form_case{"suppletive_plural", "людей"},
                      no_form_case{"suppletive_instrumental", "дітьми"}, no_form_case{"empty", ""},
                      no_form_case{"ill_formed", "вод\xFF"}, no_form_case{"two_words", "два слова"}),
    [](const ::testing::TestParamInfo<no_form_case>& info) { return std::string(info.param.name); });

TEST_F(DebianDictionary, GivesEachFormOnceAndNeverTheWordItself) {
    // "Київ" stems to "кий" and to itself, and its lower case again to "кий".
    const std::vector<std::string> forms = dictionary->dictionary_forms("Київ");
    EXPECT_EQ(forms, std::vector<std::string>{"кий"});
    // "нове" is a dictionary form of its own and a form of "новий".
    EXPECT_EQ(dictionary->dictionary_forms("нове"), std::vector<std::string>{"новий"});
}

/// A directory of its own for the broken dictionaries of one test.
class BrokenDictionary : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("morphology-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(dir / "uk.dic", std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path write(const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return dir / name;
    }
    /// A small dictionary that hunspell loads: "вода" with the suffix rule that makes "воді".
    morphology_files small(const std::string& set) {
        return {write("uk.aff", "SET " + set + "\nSFX A Y 1\nSFX A а і а\n"), write("uk.dic", "1\nвода/A\n")};
    }
    std::string reason_of(const morphology_files& files) {
        try {
            morphology_dictionary loaded(files);
        } catch (const morphology_unavailable& e) {
            return e.what();
        }
        return "loaded";
    }
    std::filesystem::path dir;
};

const std::string MISSING = "辞書形の候補は使えません: ウクライナ語の形態辞書（hunspell-uk）が見つかりません";
const std::string UNREADABLE =
    "辞書形の候補は使えません: ウクライナ語の形態辞書（hunspell-uk）を読み込めません";
const std::string NOT_UTF8 =
    "辞書形の候補は使えません: ウクライナ語の形態辞書（hunspell-uk）が UTF-8 ではありません";

TEST_F(BrokenDictionary, TheSmallOneServes) {
    // The control for the cases below: the same files, intact, give the form.
    morphology_dictionary loaded(small("UTF-8"));
    EXPECT_EQ(loaded.dictionary_forms("воді"), std::vector<std::string>{"вода"});
}

TEST_F(BrokenDictionary, MissingFilesAreSaid) {
    const morphology_files files = small("UTF-8");
    EXPECT_EQ(reason_of({dir / "none.aff", files.words}), MISSING);
    EXPECT_EQ(reason_of({files.affixes, dir / "none.dic"}), MISSING);
    EXPECT_EQ(reason_of({dir / "no-such-dir" / "uk.aff", dir / "no-such-dir" / "uk.dic"}), MISSING);
}

TEST_F(BrokenDictionary, AnEightBitSetIsNotTaken) {
    EXPECT_EQ(reason_of(small("KOI8-U")), NOT_UTF8);
    // hunspell's default without a SET line.
    EXPECT_EQ(reason_of({write("uk.aff", "SFX A Y 1\nSFX A а і а\n"), write("uk.dic", "1\nвода/A\n")}),
              NOT_UTF8);
}

TEST_F(BrokenDictionary, AFileThatCannotBeReadIsSaid) {
    const morphology_files files = small("UTF-8");
    // A directory where the word list should be: no one reads it as a file, root included.
    std::filesystem::create_directory(dir / "list.dic");
    EXPECT_EQ(reason_of({files.affixes, dir / "list.dic"}), UNREADABLE);
    EXPECT_EQ(reason_of({files.affixes, write("empty.dic", "")}), UNREADABLE);
}

TEST_F(BrokenDictionary, AFileWithoutReadPermissionIsSaid) {
    const morphology_files files = small("UTF-8");
    std::filesystem::permissions(files.words, std::filesystem::perms::none);
    if (char c = 0; std::ifstream(files.words).get(c))
        GTEST_SKIP()
            << "this process reads files whatever their permissions (root); the directory case stands in";
    EXPECT_EQ(reason_of(files), UNREADABLE);
}

}  // namespace
