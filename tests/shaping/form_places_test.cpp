// Where a form stands in its dictionary form's table, found in the shaped rows the grid shows, and
// the sentence that names the places.
#include "shaping/form_places.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shaping/table_shaping.h"

namespace {

using uainflect::cell_place;
using uainflect::describe_form_places;
using uainflect::display_row;
using uainflect::find_form_places;
using uainflect::form_place;
using uainflect::learner_spelling;
using uainflect::shape_display_rows;
using uainflect::table_row;

// The service's tables as the client reads them, stress marks and all.
const std::vector<table_row> NOUN{{"", "однина", "множина"},
                                  {"називний", "вода́", "во́ди"},
                                  {"родовий", "води́", "вод"},
                                  {"давальний", "воді́", "во́дам"},
                                  {"знахідний", "во́ду", "во́ди"},
                                  {"орудний", "водо́ю", "во́дами"},
                                  {"місцевий", "на/у воді́", "на/у во́дах"},
                                  {"кличний", "во́до", "во́ди"}};

// The gender row comes first here, so shaping drops it and writes two header rows of its own, one
// for case and one for gender. A data row therefore stands one row lower in the grid than in this
// list: давальний is entry 3 here and row 4 of the grid.
const std::vector<table_row> ADJECTIVE{
    {"", "чол. р.", "жін. р.", "сер. р.", "множина"},
    {"називний", "до́брий", "до́бра", "до́бре", "до́брі"},
    {"родовий", "до́брого", "до́брої", "до́брого", "до́брих"},
    {"давальний", "до́брому", "до́брій", "до́брому", "до́брим"},
    {"знахідний", "до́брий, до́брого", "до́бру", "до́бре", "до́брі, до́брих"},
    {"орудний", "до́брим", "до́брою", "до́брим", "до́брими"},
    {"місцевий", "на/у до́брому, до́брім", "на/у до́брій", "на/у до́брому, до́брім", "на/у до́брих"},
    {"кличний", "до́брий", "до́бра", "до́бре", "до́брі"}};

// The чол. р. row is entry 11, outside the first eight rows that shaping searches for a gender
// row, so the table is shaped as a verb's. Removing rows above it until it reached entry 7 would
// turn the grid into a gender table. The infinitive and one number header fill grid rows 0 and 1,
// so a row's index in this list is also its row in the grid.
const std::vector<table_row> VERB{{"Інфінітив", "чита́ти"},
                                  {"", "однина", "множина"},
                                  {"ТЕПЕРІШНІЙ ЧАС"},
                                  {"1 особа", "чита́ю", "чита́ємо"},
                                  {"2 особа", "чита́єш", "чита́єте"},
                                  {"3 особа", "чита́є", "чита́ють"},
                                  {"МАЙБУТНІЙ ЧАС"},
                                  {"1 особа", "чита́тиму", "чита́тимемо"},
                                  {"2 особа", "чита́тимеш", "чита́тимете"},
                                  {"3 особа", "чита́тиме", "чита́тимуть"},
                                  {"МИНУЛИЙ ЧАС"},
                                  {"чол. р.", "чита́в", "чита́ли"},
                                  {"жін. р.", "чита́ла", "чита́ли"},
                                  {"НАКАЗОВИЙ СПОСІБ"},
                                  {"2 особа", "чита́й", "чита́йте"},
                                  {"Пасивний дієприкметник", "чи́таний"},
                                  {"Дієприслівник", "чита́ючи, чита́вши"},
                                  {"Безособова форма", "чи́тано"},
                                  {"ДІЄПРИСЛІВНИК"},
                                  {"теперішнього часу", "чита́ючи"}};

// The nominative row has the typographic apostrophe and the genitive row the typewriter one.
// Folding only the learner's form, and not the cells too, would miss one of the two.
const std::vector<table_row> APOSTROPHE{
    {"", "однина", "множина"}, {"називний", "м’я́со", "м’яса́"}, {"родовий", "м'я́са", "м'яс"}};

struct place_case {
    const char* name;
    // A pointer, so copying a case into the test framework does not copy its table; the tables are
    // namespace-scope constants and outlive the tests.
    const std::vector<table_row>* table;
    std::string form;
    std::string lemma;
    // Zero-based row and column, in reading order: by row, then by column. Column 0 holds the
    // row's term, so the forms start at column 1.
    std::vector<cell_place> cells;  // rows of the shaped grid
    // The form is quoted as the learner typed it, stress and capitals included, although the
    // search folds both. Places that share a name are named once: читаючи is found in two cells,
    // and the sentence says 副動詞 a single time.
    std::string sentence;
};

class FormPlaces : public testing::TestWithParam<place_case> {};

// Runs the same path for each case: shape the service's table, search the shaped rows, then
// describe what was found. The form positions depend on the header rows that shaping writes, so a
// change there moves the expected cells as well.
TEST_P(FormPlaces, AreFoundAndNamed) {
    const place_case& c = GetParam();
    const std::vector<display_row> rows = shape_display_rows(*c.table);
    const std::vector<form_place> places = find_form_places(rows, c.form);
    std::vector<cell_place> cells;
    // Only the positions are compared here; the names are checked through the sentence below.
    for (const form_place& place : places) cells.push_back(place.cell);
    EXPECT_EQ(cells, c.cells);
    EXPECT_EQ(describe_form_places(c.form, c.lemma, places), c.sentence);
}

// Expected rows count the grid's own headers: one for the noun, two for the adjective and the
// verb. A miss gives no cells and a fixed closing phrase. The form made of a comma and spaces must
// be a miss too, or it would match the empty cells that pad the rows. Each case name becomes part
// of a test name, so it has to be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Tables, FormPlaces,
    testing::Values(
        // The locative holds a preposition before the form.
        place_case{"NounInTwoCells",
                   &NOUN,
                   "воді",
                   "вода",
                   {{3, 1}, {6, 1}},
                   "воді → вода：与格・単数、前置格・単数"},
        place_case{"StressCaseAndSpacesAsTheLearnerHasThem",
                   &NOUN,
                   "Во\u0301ДІ",
                   "вода",
                   {{3, 1}, {6, 1}},
                   "Во\u0301ДІ → вода：与格・単数、前置格・単数"},
        place_case{"OneFormInThreeCellsOfOneColumnIsNamedOnce",
                   &NOUN,
                   "води",
                   "вода",
                   {{1, 2}, {2, 1}, {4, 2}, {7, 2}},
                   "води → вода：主格・複数、生格・単数、対格・複数、呼格・複数"},
        place_case{"AWholeWordOnlyNotItsStart", &NOUN, "вод", "вода", {{2, 2}}, "вод → вода：生格・複数"},
        place_case{"AdjectiveUnderTheGenderRow",
                   &ADJECTIVE,
                   "добрій",
                   "добрий",
                   {{4, 2}, {7, 2}},
                   "добрій → добрий：与格・単数・女性、前置格・単数・女性"},
        // Variants after a comma.
        place_case{"AVariantAfterAComma",
                   &ADJECTIVE,
                   "добрім",
                   "добрий",
                   {{7, 1}, {7, 3}},
                   "добрім → добрий：前置格・単数・男性、前置格・単数・中性"},
        place_case{"PluralHasNoGender",
                   &ADJECTIVE,
                   "добрих",
                   "добрий",
                   {{3, 4}, {5, 4}, {7, 4}},
                   "добрих → добрий：生格・複数、対格・複数、前置格・複数"},
        place_case{"VerbByTensePersonAndNumber",
                   &VERB,
                   "читаєш",
                   "читати",
                   {{4, 1}},
                   "читаєш → читати：現在・2人称・単数"},
        place_case{
            "Future", &VERB, "читатимете", "читати", {{8, 2}}, "читатимете → читати：未来・2人称・複数"},
        place_case{"PastByGender",
                   &VERB,
                   "читали",
                   "читати",
                   {{11, 2}, {12, 2}},
                   "читали → читати：過去・男性・複数、過去・女性・複数"},
        place_case{"ImperativeSection",
                   &VERB,
                   "читайте",
                   "читати",
                   {{14, 2}},
                   "читайте → читати：命令形・2人称・複数"},
        // A form named in its own row has no number, and ends the section above it.
        place_case{"Participle", &VERB, "читаний", "читати", {{15, 1}}, "читаний → читати：被動形動詞"},
        place_case{"ImpersonalFormWithItsNestedGloss",
                   &VERB,
                   "читано",
                   "читати",
                   {{17, 1}},
                   "читано → читати：被動形動詞無人称（中性）形"},
        place_case{
            "GerundInTwoLayouts", &VERB, "читаючи", "читати", {{16, 1}, {19, 1}}, "читаючи → читати：副動詞"},
        place_case{"TypographicApostropheMatchesTheTypewriterOne",
                   &APOSTROPHE,
                   "м’яса",
                   "м'ясо",
                   {{1, 2}, {2, 1}},
                   "м’яса → м'ясо：主格・複数、生格・単数"},
        place_case{
            "ModifierApostrophe", &APOSTROPHE, "мʼясо", "м'ясо", {{1, 1}}, "мʼясо → м'ясо：主格・単数"},
        place_case{"Instrumental", &NOUN, "водою", "вода", {{5, 1}}, "водою → вода：造格・単数"},
        place_case{
            "NotInTheTable", &NOUN, "водій", "вода", {}, "водій → вода：この変化表には見つかりませんでした"},
        // The grid's own texts: its header labels, the rows' terms and the glosses.
        place_case{"HeaderLabelNeverMatches",
                   &NOUN,
                   "однина",
                   "вода",
                   {},
                   "однина → вода：この変化表には見つかりませんでした"},
        place_case{"RowTermNeverMatches",
                   &NOUN,
                   "давальний",
                   "вода",
                   {},
                   "давальний → вода：この変化表には見つかりませんでした"},
        place_case{"GlossNeverMatches",
                   &NOUN,
                   "単数",
                   "вода",
                   {},
                   "単数 → вода：この変化表には見つかりませんでした"},
        place_case{"AnEmptyFormIsNowhere",
                   &NOUN,
                   " , ",
                   "вода",
                   {},
                   " ,  → вода：この変化表には見つかりませんでした"}),
    [](const testing::TestParamInfo<place_case>& info) { return std::string(info.param.name); });

// The infinitive stands in the grid's first row, outside any tense section. Its place is named by
// the gloss in the row's first cell alone, with no number, although its column is the singular
// one.
TEST(FormPlaces, TheInfinitiveIsNamedByItsRow) {
    const std::vector<form_place> places = find_form_places(shape_display_rows(VERB), "читати");
    // ASSERT stops the test here, so that the indexing below cannot read past an empty result.
    ASSERT_EQ(places.size(), 1u);
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(places[0].cell, (cell_place{0, 1}));
    EXPECT_EQ(places[0].name, "不定形");
}

// These rows are written by hand, not shaped, so no cell carries a gloss in full-width brackets to
// build a name from. The fallback counts from one: the cell at row 1, column 2 is named 2行3列.
TEST(FormPlaces, ATableWithoutGlossesNamesRowAndColumn) {
    const std::vector<display_row> rows{{"", "x", "", "", ""}, {"", "", "воді", "", ""}};
    const std::vector<form_place> places = find_form_places(rows, "воді");
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].name, "2行3列");
}

// The description names the first eight places and counts the others: 12 found less 8 named leaves
// ほか4か所. The search itself has no such limit and returns all twelve.
TEST(FormPlaces, ManyPlacesAreCountedBeyondTheNamedOnes) {
    std::vector<display_row> rows;
    // The rows are identical but their fallback names differ by row number, so merging equal names
    // does not shorten the list.
    for (int r = 0; r < 12; ++r) rows.push_back({"", "", "воді", "", ""});
    const std::vector<form_place> places = find_form_places(rows, "воді");
    ASSERT_EQ(places.size(), 12u);
    EXPECT_EQ(describe_form_places("воді", "вода", places),
              "воді → вода：1行3列、2行3列、3行3列、4行3列、5行3列、6行3列、7行3列、8行3列、ほか4か所");
}

// Two spellings count as the same form when this folding makes them equal. It drops the stress
// mark, lowers the case and turns both other apostrophes into the typewriter one.
TEST(LearnerSpelling, FoldsWhatALearnerDoesNotTell) {
    EXPECT_EQ(learner_spelling("Во\u0301ДІ"), "воді");
    EXPECT_EQ(learner_spelling("М’ЯСО"), "м'ясо");
    EXPECT_EQ(learner_spelling("мʼясо"), "м'ясо");
    // и with a combining breve is the й a keyboard types.
    EXPECT_EQ(learner_spelling("мии\u0306"), "мий");
    // The dots belong to the letter: lowering the case must not turn it into і, as dropping marks
    // at large would.
    EXPECT_EQ(learner_spelling("Ї"), "ї");
}

}  // namespace
