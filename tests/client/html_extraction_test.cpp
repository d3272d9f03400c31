// The pure steps of the client on small pages: hidden fields, form body, table rows, cell texts, nesting.
#include "client/page/html_extraction.h"

#include <gtest/gtest.h>
#include <time.h>

#include <ostream>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "client/fetch_error.h"
#include "client/http/form_encoding.h"
#include "client/page/parsed_page.h"
#include "client/parser/parser_sandbox.h"
#include "tests/support/sanitizer_slowdown.h"
#include "tests/support/test_https_server.h"

namespace uainflect {
namespace {

using entries = std::vector<std::pair<std::string, std::string>>;

// Turns the result into plain ordered pairs, so a case can be written as a literal and compared in
// one step. The two kinds of nothing stay apart: nullopt when no form1 was found, an empty list
// when the form exists but gave no field.
std::optional<entries> hidden_entries(std::string_view html) {
    const auto fields = find_hidden_fields(html);
    // The optional must be tested before the arrow on the next line, because reading an empty
    // optional is undefined behaviour.
    if (!fields) return std::nullopt;
    return fields->entries();
}

// ---------------------------------------------------------------------------------------------------------

struct hidden_case {
    // Becomes the last part of the test name through the lambda at the end of the suite, so
    // googletest needs it unique within the suite and made of letters, digits and underscores.
    const char* name;
    const char* html;
    // nullopt expects that no form has the id form1; entries{} expects that the form was found and
    // held nothing to send. Order counts, since vectors compare element by element.
    std::optional<entries> expected;
};

// Test logs name the case, not its bytes.
void PrintTo(const hidden_case& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own; it ties the parameter type to the suite. The plain TEST below with
// the same suite name is registered apart from these cases, which carry the prefix "pages/", so a
// test filter has to match both forms.
class hidden_fields_test : public ::testing::TestWithParam<hidden_case> {};

TEST_P(hidden_fields_test, reads_the_hidden_inputs_of_form1) {
    EXPECT_EQ(hidden_entries(GetParam().html), GetParam().expected);
}

// Tag and attribute names match in either case, but the values are compared exactly: Form1, "form1
// " and type=HIDDEN do not count. Fields may sit at any depth inside the form, while one after its
// end tag is left out. For a=1, b=2, a=3 the result is a=3, b=2: the repeated name keeps its first
// place and takes the last value. A missing value reads as an empty string, but an input without a
// name is dropped.
INSTANTIATE_TEST_SUITE_P(
    pages, hidden_fields_test,
    ::testing::Values(
        hidden_case{"no_form", "<p>nothing</p>", std::nullopt},
        hidden_case{"id_in_other_case", "<form id=Form1><input type=hidden name=a value=1></form>",
                    std::nullopt},
        hidden_case{"id_with_space", "<form id=\"form1 \"><input type=hidden name=a value=1></form>",
                    std::nullopt},
        hidden_case{"id_on_a_div", "<div id=form1><input type=hidden name=a value=1></div>", std::nullopt},
        hidden_case{"form_tag_in_capitals", "<FORM ID=form1><INPUT TYPE=hidden NAME=A VALUE=B></FORM>",
                    entries{{"A", "B"}}},
        hidden_case{"first_of_two_forms",
                    "<form id=form1><input type=hidden name=a value=1></form>"
                    "<form id=form1><input type=hidden name=b value=2></form>",
                    entries{{"a", "1"}}},
        hidden_case{"form1_after_another_form",
                    "<form id=search><input type=hidden name=x value=0></form>"
                    "<form id=form1><input type=hidden name=a value=1></form>",
                    entries{{"a", "1"}}},
        hidden_case{"repeated_name_first_place_last_value",
                    "<form id=form1><input type=hidden name=a value=1><input type=hidden name=b value=2>"
                    "<input type=hidden name=a value=3></form>",
                    entries{{"a", "3"}, {"b", "2"}}},
        hidden_case{"absent_and_empty_values",
                    "<form id=form1><input type=hidden name=a><input type=hidden name=b value=\"\"></form>",
                    entries{{"a", ""}, {"b", ""}}},
        hidden_case{"type_in_capitals_and_other_types",
                    "<form id=form1><input type=HIDDEN name=a value=1><input type=text name=b value=2>"
                    "<input name=c value=3><input type=image name=d><select name=e><option>f</select>"
                    "<textarea name=g>h</textarea><input type=\"hidden \" name=i></form>",
                    entries{}},
        hidden_case{"nested_inside_and_after_the_form",
                    "<form id=form1><div><table><tr><td><span><input type=hidden name=deep value=1></span>"
                    "</td></tr></table></div></form><input type=hidden name=outside value=2>",
                    entries{{"deep", "1"}}},
        hidden_case{"disabled_is_sent", "<form id=form1><input type=hidden name=a value=1 disabled></form>",
                    entries{{"a", "1"}}},
        hidden_case{"without_a_name_is_not_a_field",
                    "<form id=form1><input type=hidden value=1><input type=hidden name=b value=2></form>",
                    entries{{"b", "2"}}},
        hidden_case{
            "character_references_decoded",
            "<form id=form1><input type=hidden name=\"a&amp;b\" value=\"x&lt;y&#x44F;&nbsp;\"></form>",
            entries{{"a&b", "x<y\u044F\u00A0"}}},
        hidden_case{"value_keeps_spaces_and_case",
                    "<form id=form1><input type=hidden name=V value=\" Ab+/= \"></form>",
                    entries{{"V", " Ab+/= "}}},
        hidden_case{"empty_page", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the reader on the page that the fake server support builds and compares it with the list
// kept beside that page, so a change to one without the other fails here.
TEST(hidden_fields_test, the_fake_search_page_gives_its_view_state) {
    const auto fields = find_hidden_fields(test::fake_search_page());
    // ASSERT, not EXPECT: the test has to stop here when the form is missing, since the next line
    // reads through the optional.
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->entries(), test::fake_hidden_fields());
}

// Checks the container without any HTML, so a failure here separates a fault in assign from one in
// the page reader that shows the same first-place, last-value rule.
TEST(form_fields_test, assignment_keeps_first_place_and_takes_last_value) {
    form_fields f;
    f.assign("a", "1");
    f.assign("b", "2");
    // The name is already at index 0, so the 1 there is overwritten with 3 and nothing is
    // appended. Appending would give four entries and put two values for one name into the form
    // body.
    f.assign("a", "3");
    f.assign("c", "");
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(f.entries(), (entries{{"a", "3"}, {"b", "2"}, {"c", ""}}));
    EXPECT_EQ(f.find("a"), "3");
    // An unknown name gives nullopt, which must stay distinct from a name such as c that is
    // present with an empty value.
    EXPECT_EQ(f.find("z"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------------

struct encoding_case {
    const char* name;
    // Goes through form_fields::assign before it is encoded, so a case that repeats a name would
    // be encoded with one pair for it, not two.
    entries fields;
    const char* expected;
};

// Test logs name the case, not its bytes.
void PrintTo(const encoding_case& c, std::ostream* os) {
    *os << c.name;
}

class form_encoding_test : public ::testing::TestWithParam<encoding_case> {};

// Builds the fields with the same assign calls as other users of form_fields and compares the
// whole body, which fixes the order of the pairs and the separators as well as the escapes.
TEST_P(form_encoding_test, encodes_like_a_browser_form) {
    form_fields f;
    for (const auto& [n, v] : GetParam().fields) f.assign(n, v);
    EXPECT_EQ(encode_form_body(f), GetParam().expected);
}

// Text is escaped byte by byte from its UTF-8 form: в is U+0432, the bytes D0 B2, and becomes
// %D0%B2. A space becomes a plus sign, so a real plus has to become %2B or the two could not be
// told apart. Letters, digits and _ . - ~ stay as they are, while * is escaped. The combining
// accent keeps its own bytes CC 81, so no normalisation takes place. Empty names and values still
// produce their equals sign, giving a=&b=&= for three empty pairs.
INSTANTIATE_TEST_SUITE_P(
    bodies, form_encoding_test,
    ::testing::Values(encoding_case{"cyrillic_word",
                                    {{"ctl00$ContentPlaceHolder1$tsearch", "вода"}},
                                    "ctl00%24ContentPlaceHolder1%24tsearch=%D0%B2%D0%BE%D0%B4%D0%B0"},
                      encoding_case{"click_field",
                                    {{"ctl00$ContentPlaceHolder1$search.x", "0"}},
                                    "ctl00%24ContentPlaceHolder1%24search.x=0"},
                      encoding_case{"space_as_plus",
                                    {{"w", "добрий день"}},
                                    "w=%D0%B4%D0%BE%D0%B1%D1%80%D0%B8%D0%B9+%D0%B4%D0%B5%D0%BD%D1%8C"},
                      encoding_case{"apostrophe", {{"w", "п'ять"}}, "w=%D0%BF%27%D1%8F%D1%82%D1%8C"},
                      encoding_case{
                          "plus_slash_equals", {{"__VIEWSTATE", "/wE+a=="}}, "__VIEWSTATE=%2FwE%2Ba%3D%3D"},
                      encoding_case{"kept_characters", {{"Az09_.-~", "Az09_.-~"}}, "Az09_.-~=Az09_.-~"},
                      encoding_case{"other_ascii",
                                    {{"k", "!*'();:@&=$,?#[]%\t"}},
                                    "k=%21%2A%27%28%29%3B%3A%40%26%3D%24%2C%3F%23%5B%5D%25%09"},
                      encoding_case{"empty_values_in_order", {{"a", ""}, {"b", ""}, {"", ""}}, "a=&b=&="},
                      encoding_case{"no_fields", {}, ""},
                      encoding_case{"combining_accent_and_nbsp",
                                    {{"w", "во\u0301да\u00A0"}},
                                    "w=%D0%B2%D0%BE%CC%81%D0%B4%D0%B0%C2%A0"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------

using rows = std::vector<table_row>;

struct table_case {
    const char* name;
    const char* html;
    // nullopt means that no table matched; rows{} means that one matched but had no row with a
    // cell.
    std::optional<rows> expected;
};

// Test logs name the case, not its bytes.
void PrintTo(const table_case& c, std::ostream* os) {
    *os << c.name;
}

// Two suites below share this fixture and its single test body: "finding" is about which table is
// chosen, "rows_and_cells" about what is read from it. Their prefixes must differ, because
// googletest builds the full test names from them.
class table_extraction_test : public ::testing::TestWithParam<table_case> {};

TEST_P(table_extraction_test, reads_the_rows_of_the_inflection_table) {
    EXPECT_EQ(extract_inflection_table(GetParam().html), GetParam().expected);
}

// A table matches when border is exactly 1 and align is exactly center, both on the table element
// itself. Attribute names may be in capitals but CENTER as a value is refused, and so is " 1" with
// its space. The first match in document order wins, and tables before it that do not match are
// skipped. Markup inside a script is text to an HTML parser, so it yields no table.
INSTANTIATE_TEST_SUITE_P(
    finding, table_extraction_test,
    ::testing::Values(
        table_case{"no_table", "<p>Слово не знайдено</p>", std::nullopt},
        table_case{"align_left", "<table border=1 align=left><tr><td>a</td></tr></table>", std::nullopt},
        table_case{"border_2", "<table border=2 align=center><tr><td>a</td></tr></table>", std::nullopt},
        table_case{"border_with_space", "<table border=\" 1\" align=center><tr><td>a</td></tr></table>",
                   std::nullopt},
        table_case{"align_in_capitals", "<table border=1 align=CENTER><tr><td>a</td></tr></table>",
                   std::nullopt},
        table_case{"attributes_on_two_elements",
                   "<div align=center><table border=1><tr><td>a</td></tr></table></div>", std::nullopt},
        table_case{"names_in_capitals", "<TABLE BORDER=\"1\" ALIGN=\"center\"><TR><TD>a</TD></TR></TABLE>",
                   rows{{"a"}}},
        table_case{"no_rows", "<table border=1 align=center></table>", rows{}},
        table_case{"rows_without_cells", "<table border=1 align=center><tr></tr><tr></tr></table>", rows{}},
        table_case{"first_of_two",
                   "<table border=1 align=center><tr><td>one</td></tr></table>"
                   "<table border=1 align=center><tr><td>two</td></tr></table>",
                   rows{{"one"}}},
        table_case{"after_a_non_matching_one",
                   "<table border=1 align=left><tr><td>ad</td></tr></table>"
                   "<table border=1 align=center><tr><td>two</td></tr></table>",
                   rows{{"two"}}},
        table_case{"answer_that_is_no_html", "{\"rows\": [[\"a\"]]}", std::nullopt},
        table_case{"empty_page", "", std::nullopt},
        table_case{
            "inside_script_is_not_a_table",
            "<script>document.write('<table border=1 align=center><tr><td>x</td></tr></table>')</script>",
            std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A cell's text is made of pieces, one for each text node: each is trimmed, blank ones are dropped
// and the rest are joined by one space. So вод<b>а</b> gives "вод а", and a comment splits a word
// in the same way. Whitespace inside a piece stays untouched, and U+200B and U+2060 are not
// trimmed at all. In nested_table the outer row holds A, the joined text "B c1 c2 d1", then c1, c2
// and d1 again as cells, then E; the inner rows follow as rows of their own, before F.
INSTANTIATE_TEST_SUITE_P(
    rows_and_cells, table_extraction_test,
    ::testing::Values(
        table_case{"header_row_of_th",
                   "<table border=1 align=center><tr><th>відмінок</th><th>однина</th></tr>"
                   "<tr><td>називний</td><td>вода</td></tr></table>",
                   rows{{"відмінок", "однина"}, {"називний", "вода"}}},
        table_case{"th_and_td_mixed_in_order",
                   "<table border=1 align=center><tr><td>a</td><th>b</th><td>c</td></tr></table>",
                   rows{{"a", "b", "c"}}},
        table_case{"tr_without_cells_left_out",
                   "<table border=1 align=center><tr><td>a</td></tr><tr></tr><tr><td>b</td></tr></table>",
                   rows{{"a"}, {"b"}}},
        table_case{
            "empty_cells_kept",
            "<table border=1 align=center><tr><td>&nbsp;</td><td>   </td><td></td><td>\u3000\u2003</td></tr>"
            "</table>",
            rows{{"", "", "", ""}}},
        table_case{"comment_and_script_contribute_nothing",
                   "<table border=1 align=center><tr><td>во<!-- x -->да<script>var a='b';</script></td>"
                   "<td><style>td{}</style>x</td></tr></table>",
                   rows{{"во да", "x"}}},
        table_case{"template_rt_rp_left_out",
                   "<table border=1 align=center><tr><td><template>t</template><ruby>漢<rp>(</rp><rt>kan</rt>"
                   "<rp>)</rp></ruby></td></tr></table>",
                   rows{{"漢"}}},
        table_case{"line_break_inside_a_piece_stays",
                   "<table border=1 align=center><tr><td>  на\nводі  </td><td>a  b</td></tr></table>",
                   rows{{"на\nводі", "a  b"}}},
        table_case{"pieces_joined_by_one_space",
                   "<table border=1 align=center><tr><td>вод<b>а</b></td><td><b>чол.</b> р.</td>"
                   "<td>a<br>b</td></tr></table>",
                   rows{{"вод а", "чол. р.", "a b"}}},
        table_case{
            "references_are_one_piece",
            "<table border=1 align=center><tr><td>a&amp;b&nbsp;c &#1103;</td><td>&nbsp;x&nbsp;</td></tr>"
            "</table>",
            rows{{"a&b\u00A0c \u044F", "x"}}},
        table_case{"only_the_whitespace_set_is_trimmed",
                   "<table border=1 align=center><tr><td>\u200Bx\u2060</td><td>\u00A0\u202Fy\u205F</td></tr>"
                   "</table>",
                   rows{{"\u200Bx\u2060", "y"}}},
        table_case{"rows_in_thead_tbody_tfoot",
                   "<table border=1 align=center><thead><tr><th>h</th></tr></thead><tbody><tr><td>b</td></tr>"
                   "</tbody><tfoot><tr><td>f</td></tr></tfoot></table>",
                   rows{{"h"}, {"b"}, {"f"}}},
        table_case{"unclosed_cells_and_rows", "<table border=1 align=center><tr><td>a<td>b<tr><td>c</table>",
                   rows{{"a", "b"}, {"c"}}},
        table_case{"nested_table",
                   "<table border=1 align=center><tr><td>A</td><td>B<table><tr><td>c1</td><td>c2</td></tr>"
                   "<tr><th>d1</th></tr></table></td><td>E</td></tr><tr><td>F</td></tr></table>",
                   rows{{"A", "B c1 c2 d1", "c1", "c2", "d1", "E"}, {"c1", "c2"}, {"d1"}, {"F"}}},
        table_case{"matching_table_inside_matching_table",
                   "<table border=1 align=center><tr><td>out<table border=1 align=center><tr><td>in</td></tr>"
                   "</table></td></tr></table>",
                   rows{{"out in", "in"}, {"in"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers whole result pages instead of small snippets, with one page for each kind of fake word
// that has a table.
TEST(table_extraction_test, fake_result_pages_give_their_rows) {
    for (const std::string_view word : {test::FAKE_NOUN, test::FAKE_ADJECTIVE, test::FAKE_VERB}) {
        const auto got = extract_inflection_table(test::fake_result_page(word));
        // Ends the whole test at the first word without a table, because the next line reads
        // through the optional. A wrong table is reported with its word and the loop goes on.
        ASSERT_TRUE(got.has_value()) << word;
        EXPECT_EQ(*got, test::fake_expected_rows(word)) << word;
    }
    // A page for an unknown word must give nullopt, not an empty list of rows, so that a missing
    // word differs from a table without content.
    EXPECT_EQ(extract_inflection_table(test::fake_result_page(test::FAKE_UNKNOWN_WORD)), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------------
// Deep nesting: a hostile page must end quickly, as a result or as a rejected page, and never crash.

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    // The final size is known, so one reservation avoids regrowing the string: "<div>" repeated
    // 100,000 times takes 500,000 bytes.
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// What a refused page may cost at most, in CPU time of the thread that parses, which a busy machine does
// not stretch as it stretches the wall clock: the parser process's own CPU limit, which would end such a
// parse in the program (the sanitized build's parse is slower by its factor). A guarded parse takes 1.6 s
// at most; gumbo took 52 s for 100,000 divs without the guard.
constexpr auto GUARDED_PARSE_BOUND =
    std::chrono::seconds{PARSER_CPU_SECONDS} * test::SANITIZED_PARSE_SLOWDOWN;

/// CPU time the calling thread has used.
std::chrono::nanoseconds thread_cpu_time() {
    timespec t{};
    // This clock counts the calling thread alone. Both readings of a pair must therefore come from
    // the same thread, and work handed to another thread or process would not show in the
    // difference.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Joins the two parts into one duration: 1 s and 600,000,000 ns become 1,600,000,000 ns.
    return std::chrono::seconds{t.tv_sec} + std::chrono::nanoseconds{t.tv_nsec};
}

struct deep_case {
    const char* name;
    // An owning string, unlike the const char* of the smaller cases, because these pages are put
    // together at run time and must outlive the expression that builds them.
    std::string html;
};

// Test logs name the case, not its bytes.
void PrintTo(const deep_case& c, std::ostream* os) {
    *os << c.name;
}

class deep_nesting_test : public ::testing::TestWithParam<deep_case> {};

// Either outcome passes: a normal result, which is ignored, or a fetch_error of the expected kind
// and cause. An exception of another type escapes the catch and fails the test.
TEST_P(deep_nesting_test, ends_within_the_parsers_cpu_limit) {
    const std::string& html = GetParam().html;
    // Taken once before the loop, so the bound at the end applies to both reads together.
    const auto start = thread_cpu_time();
    // The try block sits inside the loop, so a page refused by the table reader is still given to
    // the hidden field reader.
    for (int step = 0; step < 2; ++step) {
        try {
            if (step == 0)
                (void)extract_inflection_table(html);
            else
                (void)find_hidden_fields(html);
        } catch (const fetch_error& e) {
            // The pre-scan refuses plain nesting; the parser's limits stop the rest.
            EXPECT_EQ(e.kind(), failure_kind::page_unreadable) << e.what();
            // Which limit stops a page depends on its shape, so either cause is accepted: too
            // deep, or too many nodes for a page that is flat but long.
            EXPECT_TRUE(e.cause() == failure_cause::nesting || e.cause() == failure_cause::nodes) << e.what();
        }
    }
    // Unguarded, gumbo took 52 s for 100,000 nested divs here. The flat pages of 200,000 nodes take
    // 1.6 s for both reads (12 s under the sanitizers, whose allocator gumbo's every node goes through).
    EXPECT_LT(thread_cpu_time() - start, GUARDED_PARSE_BOUND);
}

// Large enough that work growing with the square of the depth shows clearly in the CPU time:
// 100,000 nested elements would mean billions of steps.
constexpr std::size_t DEEP = 100'000;

// Several pages look flat but are not, or the reverse. HTML ignores the slash in <div/>, so those
// divs stay open, while <g/> inside svg really closes. A <b> left open when its paragraph ends is
// reopened by the parser in the next one. <!--> is already a complete comment, so the divs after
// it are real markup and not comment text. closed_divs goes 400 levels down, comes back up and
// then adds 100,000 closed pairs, which makes it long but never deep.
INSTANTIATE_TEST_SUITE_P(
    pages, deep_nesting_test,
    ::testing::Values(deep_case{"divs", repeat("<div>", DEEP)}, deep_case{"bold", repeat("<b>", DEEP)},
                      deep_case{"tables", "<table border=1 align=center>" + repeat("<table>", DEEP)},
                      deep_case{"tables_in_cells",
                                "<table border=1 align=center>" + repeat("<tr><td><table>", DEEP)},
                      deep_case{"self_closing_divs", repeat("<div/>", DEEP)},
                      deep_case{"reopened_formatting", repeat("<p><b x=1></p>", DEEP)},
                      deep_case{"spans_in_form",
                                "<form id=form1>" + repeat("<span><input type=hidden name=a value=1>", DEEP)},
                      deep_case{"svg_breakout", "<svg>" + repeat("<g><div/>", DEEP)},
                      deep_case{"empty_comment_then_divs", "<!-->" + repeat("<div>", DEEP) + "-->"},
                      deep_case{"svg_groups", "<svg>" + repeat("<g/>", DEEP) + "</svg>"},
                      deep_case{"closed_divs",
                                repeat("<div>", 400) + repeat("x</div>", 400) + repeat("<div></div>", DEEP)}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the limit from both sides: 500 divs around a table must still be read, 520 must be refused.
// A change to the limit or to the way depth is counted can move it out of this narrow band and
// fail one of the two checks.
TEST(nesting_guard_test, depth_up_to_the_limit_is_parsed) {
    const std::string html =
        repeat("<div>", 500) + "<table border=1 align=center><tr><td>a</td></tr></table>";
    EXPECT_EQ(extract_inflection_table(html), (rows{{"a"}}));
    // Checks the exception type but not its cause.
    EXPECT_THROW(extract_inflection_table(repeat("<div>", 520) + "<table border=1 align=center></table>"),
                 fetch_error);
}

// Nested tables repeat their texts in every cell around them and in every row above: 120 levels with
// 10 kB of text each would give gigabytes of cell text. The extraction stops with a failure instead.
TEST(nesting_guard_test, text_multiplied_by_nested_tables_is_bounded) {
    const std::string text(10'000, 'x');
    // The page itself is only about 1.2 MB. Counted from the outside, cell k holds 121 - k of the
    // texts and appears in k rows, so the full result would hold 295,240 copies of 10,000
    // characters, close to 3 GB.
    const std::string html = "<table border=1 align=center>" + repeat("<tr><td>" + text + "<table>", 120);
    // Makes sure that the depth check lets this page through; otherwise the refusal below would
    // come from nesting and say nothing about the text limit. The markup opens three elements per
    // level, 361 with the outer table.
    ASSERT_LE(estimate_nesting_depth(html), MAX_NESTING_DEPTH);
    // Started after the page is built, so the bound covers the estimate's successor, the
    // extraction, and not the string work above.
    const auto start = thread_cpu_time();
    try {
        (void)extract_inflection_table(html);
        // Records the failure without ending the test, so the CPU bound below is still checked.
        ADD_FAILURE() << "expected the table to be too large";
    } catch (const fetch_error& e) {
        // The outermost cell holds every nested text and crosses the limit of one cell first.
        EXPECT_EQ(e.kind(), failure_kind::page_unreadable) << e.what();
        // The cause tells this refusal from those for depth or node count, which share the same
        // kind.
        EXPECT_EQ(e.cause(), failure_cause::cell_text) << e.what();
    }
    EXPECT_LT(thread_cpu_time() - start, GUARDED_PARSE_BOUND);
}

struct depth_case {
    const char* name;
    std::string html;
    // An inclusive upper bound, not the exact estimate, so an estimate that comes out lower also
    // passes.
    std::size_t at_most;
};

// Test logs name the case, not its bytes.
void PrintTo(const depth_case& c, std::ostream* os) {
    *os << c.name;
}

// These cases watch for estimates that are too high. One that always returned 0 would pass them
// all; the refusal of 520 divs in nesting_guard_test covers the other side.
class depth_estimate_test : public ::testing::TestWithParam<depth_case> {};

// Flat pages with end tags left out must not look deep, or real pages would be rejected.
TEST_P(depth_estimate_test, flat_structures_stay_shallow) {
    EXPECT_LE(estimate_nesting_depth(GetParam().html), GetParam().at_most);
}

// With 5000 repeats, a start tag wrongly counted as still open drives the estimate into the
// thousands. In the list case ul is level 1 and li level 2, and the next li closes the one before
// it, so the depth stays at 2, under the bound of 3. Void elements such as br and input hold no
// children and add nothing. Tags inside scripts, comments and quoted attribute values are not
// elements, and a > within quotes must not end the tag.
INSTANTIATE_TEST_SUITE_P(
    pages, depth_estimate_test,
    ::testing::Values(
        depth_case{"unclosed_paragraphs", "<body>" + repeat("<p>text", 5000), 3},
        depth_case{"unclosed_list_items", "<ul>" + repeat("<li>item", 5000), 3},
        depth_case{"unclosed_cells_and_rows", "<table>" + repeat("<tr><td>a<td>b<th>c", 5000), 4},
        depth_case{"unclosed_options", "<select>" + repeat("<option>o", 5000), 3},
        depth_case{"void_elements",
                   repeat("<br><img src=x><input type=hidden name=a><meta charset=x><hr>", 5000), 0},
        depth_case{"paragraphs_closed_by_divs", repeat("<p>a<div>b</div>", 5000), 3},
        depth_case{"scripts_with_tags_inside", repeat("<script>'<div><div><div>'</script>", 5000), 1},
        depth_case{"comments_with_tags_inside", repeat("<!-- <div><div> -- -->", 5000), 0},
        depth_case{"quoted_gt_in_attributes", repeat("<a title=\"<b>\" href='>'>x</a>", 5000), 1},
        depth_case{"svg_paths", "<svg>" + repeat("<path d=\"M0 0\"/>", 5000) + "</svg>", 2},
        depth_case{"fake_result_page", test::fake_result_page(test::FAKE_VERB), 20}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace uainflect
