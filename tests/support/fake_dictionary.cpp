// A loopback fake of the dictionary service: its search page, result pages and their expected rows.
//
// The pages mimic what an ASP.NET WebForms site sends: layout tables around the content, a script in the
// head, view-state hidden inputs, stress marks as combining acute accents, and cells with markup inside.
// The expected rows are written out by hand, not derived from the pages, so that a test compares two
// independent statements of the same table.
#include <map>
#include <string>

#include "tests/support/test_https_server.h"

namespace uainflect::test {
namespace {

// The '+' in this value and in EVENT_VALIDATION tests the client's form encoding: sent unescaped,
// it is decoded as a space and the postback no longer matches.
constexpr const char* VIEWSTATE = "/wEPDwUKMTY3NzE5MjIzNmRk+Q/3=";
constexpr const char* VIEWSTATE_GENERATOR = "C2EE9ABB";
constexpr const char* EVENT_VALIDATION = "/wEdAAOy5d7cXo0n+fake==";

std::string page(const std::string& content) {
    return R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8" /><title>
	Словники України
</title>
<script type="text/javascript">var cells = "<table border='1' align='center'><tr><td>decoy</td></tr></table>";</script>
<style>td { font-family: Arial; }</style>
</head>
<body>
<form name="aspnetForm" method="post" action="./" id="form1">
<div class="aspNetHidden">
<input type="hidden" name="__VIEWSTATE" id="__VIEWSTATE" value=")" +
           std::string(VIEWSTATE) + R"(" />
</div>
<div class="aspNetHidden">
	<input type="hidden" name="__VIEWSTATEGENERATOR" id="__VIEWSTATEGENERATOR" value=")" +
           VIEWSTATE_GENERATOR + R"(" />
	<input type="hidden" name="__EVENTVALIDATION" id="__EVENTVALIDATION" value=")" +
           EVENT_VALIDATION +
           R"(" />
</div>
<table width="100%" border="0" cellpadding="0" cellspacing="0">
<tr><td class="top">Словники України online</td></tr>
<tr><td>
  <input name="ctl00$ContentPlaceHolder1$tsearch" type="text" id="ctl00_ContentPlaceHolder1_tsearch" />
  <input type="image" name="ctl00$ContentPlaceHolder1$search" id="ctl00_ContentPlaceHolder1_search" src="img/search.gif" />
</td></tr>
<tr><td>
)" + content +
           R"(
</td></tr>
</table>
</form>
<table border="1" align="left"><tr><td>Реклама</td></tr></table>
</body>
</html>
)";
}

// The corner cell holds only &nbsp; and is expected as an empty string. The last row has an HTML
// comment inside a cell, which must vanish from the text: the expected form is just "во́до".
const char* NOUN_TABLE =
    R"(<div id="ctl00_ContentPlaceHolder1_article"><p class="word"><b>ВОДА́</b>, іменник жіночого роду</p>
<table border="1" align="center" cellpadding="3" cellspacing="0" class="tab">
  <tr>
    <td>&nbsp;</td>
    <td align="center"><b>однина</b></td>
    <td align="center"><b>множина</b></td>
  </tr>
  <tr><td><b>називний</b></td><td>вода́</td><td>во́ди</td></tr>
  <tr><td><b>родовий</b></td><td>води́</td><td>вод</td></tr>
  <tr><td><b>давальний</b></td><td>воді́</td><td>во́дам</td></tr>
  <tr><td><b>знахідний</b></td><td>во́ду</td><td>во́ди</td></tr>
  <tr><td><b>орудний</b></td><td>водо́ю</td><td>во́дами</td></tr>
  <tr><td><b>місцевий</b></td><td>на/у воді́</td><td>на/у во́дах</td></tr>
  <tr><td><b>кличний</b></td><td>во́до<!-- archaic: водо --></td><td>во́ди</td></tr>
</table></div>)";

// Tags and attribute names are in upper case here and the header uses TH cells, so matching has to
// ignore case and accept both cell kinds. Markup inside a cell must join up cleanly: "<b>чол.</b>
// р." is expected as "чол. р.", and a <br> after a comma as one space.
const char* ADJECTIVE_TABLE = R"(<p class="word"><b>ДО́БРИЙ</b>, прикметник</p>
<TABLE BORDER="1" ALIGN="center" cellpadding="3">
  <TR>
    <TH>&nbsp;</TH>
    <TH><b>чол.</b> р.</TH>
    <TH><b>жін.</b> р.</TH>
    <TH><b>сер.</b> р.</TH>
    <TH><b>множина</b></TH>
  </TR>
  <TR><TD>називний</TD><TD>до́брий</TD><TD>до́бра</TD><TD>до́бре</TD><TD>до́брі</TD></TR>
  <TR><TD>родовий</TD><TD>до́брого</TD><TD>до́брої</TD><TD>до́брого</TD><TD>до́брих</TD></TR>
  <TR><TD>давальний</TD><TD>до́брому</TD><TD>до́брій</TD><TD>до́брому</TD><TD>до́брим</TD></TR>
  <TR><TD>знахідний</TD><TD>до́брий,<br>до́брого</TD><TD>до́бру</TD><TD>до́бре</TD><TD>до́брі,<br>до́брих</TD></TR>
  <TR><TD>орудний</TD><TD>до́брим</TD><TD>до́брою</TD><TD>до́брим</TD><TD>до́брими</TD></TR>
  <TR><TD>місцевий</TD><TD>на/у до́брому, до́брім</TD><TD>на/у до́брій</TD><TD>на/у до́брому, до́брім</TD><TD>на/у до́брих</TD></TR>
  <TR><TD>кличний</TD><TD>до́брий</TD><TD>до́бра</TD><TD>до́бре</TD><TD>до́брі</TD></TR>
</TABLE>)";

// Rows differ in length because of spanning cells, and the expected rows do not repeat a spanned
// value. The plural "чита́ли" has rowspan 3 but belongs to the masculine row alone, leaving two
// cells in each of the next two rows. Section titles are rows of one cell. The script in the last
// cell must add nothing to its text.
const char* VERB_TABLE = R"(<p class="word"><b>ЧИТА́ТИ</b>, дієслово недоконаного виду</p>
<table border="1" align="center" cellpadding="3">
<tbody>
  <tr><td><b>Інфінітив</b></td><td colspan="2">чита́ти</td></tr>
  <tr><td colspan="3" align="center"><b>ТЕПЕРІШНІЙ ЧАС</b></td></tr>
  <tr><td></td><td><b>однина</b></td><td><b>множина</b></td></tr>
  <tr><td>1 особа</td><td>чита́ю</td><td>чита́ємо</td></tr>
  <tr><td>2 особа</td><td>чита́єш</td><td>чита́єте</td></tr>
  <tr><td>3 особа</td><td>чита́є</td><td>чита́ють</td></tr>
  <tr><td colspan="3" align="center"><b>МАЙБУТНІЙ ЧАС</b></td></tr>
  <tr><td>1 особа</td><td>чита́тиму</td><td>чита́тимемо</td></tr>
  <tr><td>2 особа</td><td>чита́тимеш</td><td>чита́тимете</td></tr>
  <tr><td>3 особа</td><td>чита́тиме</td><td>чита́тимуть</td></tr>
  <tr><td colspan="3" align="center"><b>МИНУЛИЙ ЧАС</b></td></tr>
  <tr><td>чол. р.</td><td>чита́в</td><td rowspan="3">чита́ли</td></tr>
  <tr><td>жін. р.</td><td>чита́ла</td></tr>
  <tr><td>сер. р.</td><td>чита́ло</td></tr>
  <tr><td colspan="3" align="center"><b>НАКАЗОВИЙ СПОСІБ</b></td></tr>
  <tr><td>1 особа</td><td>&nbsp;</td><td>чита́ймо</td></tr>
  <tr><td>2 особа</td><td>чита́й</td><td>чита́йте</td></tr>
  <tr><td colspan="3" align="center"><b>ДІЄПРИСЛІВНИК</b></td></tr>
  <tr><td>теперішнього часу</td><td colspan="2">чита́ючи<script>track("v")</script></td></tr>
</tbody>
</table>)";

// Holds a bordered table with a plausible word in it, but aligned left, so a parser that takes any
// bordered table would report a result where fake_expected_rows gives none.
const char* NOT_FOUND = R"(<div id="ctl00_ContentPlaceHolder1_article">
<p style="color:red">Слово не знайдено. Перевірте правопис.</p>
<table border="1" align="left"><tr><td>Схожі слова:</td><td>вода</td></tr></table>
</div>)";

// Decodes an application/x-www-form-urlencoded body.
std::map<std::string, std::string> parse_form(const std::string& body) {
    std::map<std::string, std::string> out;
    // Works on bytes, so a Cyrillic letter is rebuilt from its UTF-8 escapes: "%D0%B2" becomes the
    // two bytes of "в".
    auto decode = [](const std::string& s) {
        std::string r;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                // A literal plus arrives as %2B; a bare one stands for a space in this encoding.
                r += ' ';
            } else if (s[i] == '%' && i + 2 < s.size()) {
                // The bound guarantees two characters after the percent sign: "%2B" has size 3 and
                // passes with i = 0, while a cut-off "%2" is copied as it stands. Two characters
                // that do not begin with a hex digit make stoi throw.
                r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                r += s[i];
            }
        }
        return r;
    };
    std::size_t start = 0;
    // For "a=1&b=2" the pairs are cut at 0 to 3 and 4 to 7, then start becomes 8, past the size of
    // 7, and the loop ends. An empty body makes one pass with an empty pair, which is skipped.
    while (start <= body.size()) {
        std::size_t amp = body.find('&', start);
        if (amp == std::string::npos) amp = body.size();
        const std::string pair = body.substr(start, amp - start);
        // Splitting comes before decoding, so an escaped & or = inside a value cannot break the
        // pair. Only the first = separates, which leaves the trailing ones of the view state in
        // the value.
        const std::size_t eq = pair.find('=');
        // A name without = gets an empty value, and a repeated name keeps its last one.
        if (!pair.empty())
            out[decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
        start = amp + 1;
    }
    return out;
}

}  // namespace

// Built from the same constants that page() embeds, so what a client reads from the page and what
// fake_dictionary_answer() demands back cannot drift apart.
std::vector<std::pair<std::string, std::string>> fake_hidden_fields() {
    return {{"__VIEWSTATE", VIEWSTATE},
            {"__VIEWSTATEGENERATOR", VIEWSTATE_GENERATOR},
            {"__EVENTVALIDATION", EVENT_VALIDATION}};
}

std::string fake_search_page() {
    return page("<p>Введіть слово для пошуку.</p>");
}

// The word is compared byte for byte, so a different case or an added stress mark leads to the
// not-found page.
std::string fake_result_page(std::string_view word) {
    if (word == FAKE_NOUN) return page(NOUN_TABLE);
    if (word == FAKE_ADJECTIVE) return page(ADJECTIVE_TABLE);
    if (word == FAKE_VERB) return page(VERB_TABLE);
    return page(NOT_FOUND);
}

// One entry per table row, header and section rows included, with stress marks kept. Changing a
// table above means changing its rows here by hand. An unknown word gives no rows, in step with
// the not-found page.
std::vector<table_row> fake_expected_rows(std::string_view word) {
    if (word == FAKE_NOUN)
        return {
            {"", "однина", "множина"},
            {"називний", "вода́", "во́ди"},
            {"родовий", "води́", "вод"},
            {"давальний", "воді́", "во́дам"},
            {"знахідний", "во́ду", "во́ди"},
            {"орудний", "водо́ю", "во́дами"},
            {"місцевий", "на/у воді́", "на/у во́дах"},
            {"кличний", "во́до", "во́ди"},
        };
    if (word == FAKE_ADJECTIVE)
        return {
            {"", "чол. р.", "жін. р.", "сер. р.", "множина"},
            {"називний", "до́брий", "до́бра", "до́бре", "до́брі"},
            {"родовий", "до́брого", "до́брої", "до́брого", "до́брих"},
            {"давальний", "до́брому", "до́брій", "до́брому", "до́брим"},
            {"знахідний", "до́брий, до́брого", "до́бру", "до́бре", "до́брі, до́брих"},
            {"орудний", "до́брим", "до́брою", "до́брим", "до́брими"},
            {"місцевий", "на/у до́брому, до́брім", "на/у до́брій", "на/у до́брому, до́брім", "на/у до́брих"},
            {"кличний", "до́брий", "до́бра", "до́бре", "до́брі"},
        };
    if (word == FAKE_VERB)
        return {
            {"Інфінітив", "чита́ти"},
            {"ТЕПЕРІШНІЙ ЧАС"},
            {"", "однина", "множина"},
            {"1 особа", "чита́ю", "чита́ємо"},
            {"2 особа", "чита́єш", "чита́єте"},
            {"3 особа", "чита́є", "чита́ють"},
            {"МАЙБУТНІЙ ЧАС"},
            {"1 особа", "чита́тиму", "чита́тимемо"},
            {"2 особа", "чита́тимеш", "чита́тимете"},
            {"3 особа", "чита́тиме", "чита́тимуть"},
            {"МИНУЛИЙ ЧАС"},
            {"чол. р.", "чита́в", "чита́ли"},
            {"жін. р.", "чита́ла"},
            {"сер. р.", "чита́ло"},
            {"НАКАЗОВИЙ СПОСІБ"},
            {"1 особа", "", "чита́ймо"},
            {"2 особа", "чита́й", "чита́йте"},
            {"ДІЄПРИСЛІВНИК"},
            {"теперішнього часу", "чита́ючи"},
        };
    return {};
}

// An absent field and an empty one both give an empty string, so a caller cannot tell them apart
// from the result.
std::string fake_searched_word(const recorded_request& postback) {
    const auto fields = parse_form(postback.body);
    const auto word = fields.find("ctl00$ContentPlaceHolder1$tsearch");
    return word == fields.end() ? std::string() : word->second;
}

// Plays both steps of a search. A request that is not a POST gets the form and the session cookie;
// the POST must then bring back that cookie, the form content type and the hidden fields
// unchanged, or it is answered with status 500. A client that skips the first step therefore fails
// here too.
scripted_response fake_dictionary_answer(const recorded_request& r) {
    if (r.method != "POST")
        return html_response(fake_search_page())
            .with_cookie(std::string(FAKE_SESSION_COOKIE) + "; path=/; secure; HttpOnly");
    const auto fields = parse_form(r.body);
    // The cookie is looked for as a substring, since the header may carry others beside it. The
    // content type must match exactly, so even an added charset parameter is refused.
    bool ok = r.header("Cookie").find(FAKE_SESSION_COOKIE) != std::string::npos &&
              r.header("Content-Type") == "application/x-www-form-urlencoded";
    for (const auto& [name, value] : fake_hidden_fields()) {
        const auto it = fields.find(name);
        // The order of the tests matters: the iterator is dereferenced only once it is known not
        // to be the end.
        ok = ok && it != fields.end() && it->second == value;
    }
    const auto word = fields.find("ctl00$ContentPlaceHolder1$tsearch");
    // Only a missing search field is an error; one that is present but holds an unknown word goes
    // on to the not-found page.
    if (!ok || word == fields.end()) {
        scripted_response err = html_response("<h1>Server Error in '/dictua' Application.</h1>");
        err.status = 500;
        return err;
    }
    return html_response(fake_result_page(word->second));
}

// Both methods share one path and one handler, which tells the steps apart by the request's
// method.
void install_fake_dictionary(test_https_server& server) {
    server.on("GET", "/dictua/", fake_dictionary_answer);
    server.on("POST", "/dictua/", fake_dictionary_answer);
}

}  // namespace uainflect::test
