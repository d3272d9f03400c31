// The clipboard forms of a rectangle of cells: tab-separated text whose columns line up in a
// spreadsheet, and an HTML table whose cells are text whatever they hold.
#include "shaping/table_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using uainflect::cell_rectangle;
using uainflect::escape_html;
using uainflect::make_table_copy;

constexpr char PREFIX[] = "<meta charset=\"utf-8\"><table>";

struct copy_case {
    const char* name;
    cell_rectangle cells;
    std::string plain;
    std::string html_rows;  // between the opening <table> and </table>
};

class TableCopy : public testing::TestWithParam<copy_case> {};

TEST_P(TableCopy, GivesBothForms) {
    const copy_case& c = GetParam();
    const uainflect::table_copy copy = make_table_copy(c.cells);
    EXPECT_EQ(copy.plain, c.plain);
    EXPECT_EQ(copy.html, PREFIX + c.html_rows + "</table>");
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, TableCopy,
    testing::Values(
        copy_case{"Empty", {}, "", ""}, copy_case{"OneCell", {{"книга"}}, "книга", "<tr><td>книга</td></tr>"},
        // A paradigm's header row starts and ends with empty cells: every tab stays, so that однина
        // lands in the second column of the spreadsheet.
        copy_case{
            "EmptyCellsKeepTheirColumns",
            {{"", "однина（単数）", "множина（複数）", "", ""}, {"називний（主格）", "вода́", "во́ди", "", ""}},
            "\tоднина（単数）\tмножина（複数）\t\t\nназивний（主格）\tвода́\tво́ди\t\t",
            "<tr><td></td><td>однина（単数）</td><td>множина（複数）</td><td></td><td></td></tr>"
            "<tr><td>називний（主格）</td><td>вода́</td><td>во́ди</td><td></td><td></td></tr>"},
        copy_case{"AllEmptyRowStaysARow",
                  {{"a", "b"}, {"", ""}, {"c", "d"}},
                  "a\tb\n\t\nc\td",
                  "<tr><td>a</td><td>b</td></tr><tr><td></td><td></td></tr><tr><td>c</td><td>d</td></tr>"},
        copy_case{"MarkupIsText",
                  {{"<b>x</b>", "a & b", "\"quoted\" 'single'"}},
                  "<b>x</b>\ta & b\t\"quoted\" 'single'",
                  "<tr><td>&lt;b&gt;x&lt;/b&gt;</td><td>a &amp; b</td>"
                  "<td>&quot;quoted&quot; &#39;single&#39;</td></tr>"},
        copy_case{"ReferenceIsEscapedNotKept",
                  {{"&amp;", "&#x3C;"}},
                  "&amp;\t&#x3C;",
                  "<tr><td>&amp;amp;</td><td>&amp;#x3C;</td></tr>"},
        // In the plain form a break inside a cell would start a new row or column; the HTML form
        // keeps the text as it is.
        copy_case{"BreaksInsideACellBecomeSpaces",
                  {{"a\tb", "c\nd", "e\r\nf", "g\rh"}, {"i\u0085j", "k\u2028l", "m\u2029n", "o\vp\fq"}},
                  "a b\tc d\te f\tg h\ni j\tk l\tm n\to p q",
                  "<tr><td>a\tb</td><td>c\nd</td><td>e\r\nf</td><td>g\rh</td></tr>"
                  "<tr><td>i\u0085j</td><td>k\u2028l</td><td>m\u2029n</td><td>o\vp\fq</td></tr>"},
        // The bytes of multi-byte characters that resemble the breaks' are not breaks.
        copy_case{"LookAlikeBytesStay",
                  {{"\u0145", "\u2027\u202A", "\u0885"}},
                  "\u0145\t\u2027\u202A\t\u0885",
                  "<tr><td>\u0145</td><td>\u2027\u202A</td><td>\u0885</td></tr>"}),
    [](const testing::TestParamInfo<copy_case>& info) { return std::string(info.param.name); });

TEST(EscapeHtml, LeavesOtherTextAlone) {
    EXPECT_EQ(escape_html("во́ди（複数）"), "во́ди（複数）");
    EXPECT_EQ(escape_html("<>&\"'"), "&lt;&gt;&amp;&quot;&#39;");
    EXPECT_EQ(escape_html(""), "");
}

}  // namespace
