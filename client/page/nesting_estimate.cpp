// The linear pre-scan that refuses plain deep nesting before gumbo spends time on it: a small model of
// the HTML tree builder's open elements, erring on the deep side.
#include "client/page/nesting_estimate.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/http/ascii_text.h"
#include "client/parser/page_limits.h"

namespace uainflect {
namespace {

using detail::ascii_lower;

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
using detail::is_html_space;

// Called for every tag of pages of a million tags: the first letter and the length decide most cases.
template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    if (name.empty()) return false;
    for (const std::string_view n : names)
        if (n.size() == name.size() && n[0] == name[0] && n == name) return true;
    return false;
}

constexpr std::array<std::string_view, 16> VOID_ELEMENTS = {
    "area", "base",  "basefont", "bgsound", "br",     "col",  "embed", "frame",
    "hr",   "image", "img",      "input",   "keygen", "link", "meta",  "param"};
constexpr std::array<std::string_view, 3> MORE_VOID_ELEMENTS = {"source", "track", "wbr"};

// Their content is text up to the matching end tag (in HTML content; in SVG and MathML they are ordinary).
constexpr std::array<std::string_view, 8> RAW_TEXT_ELEMENTS = {"script", "style",  "textarea", "title",
                                                               "xmp",    "iframe", "noembed",  "noframes"};

// Formatting elements that the parser reopens after a misnested end tag closed them: the scan keeps
// them open until their own end tag, so reconstruction cannot build depth the scan does not see.
constexpr std::array<std::string_view, 14> FORMATTING_ELEMENTS = {
    "a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"};

// Start tags that make the parser leave SVG or MathML content.
constexpr std::array<std::string_view, 44> FOREIGN_BREAKOUT = {
    "b",     "big",   "blockquote", "body",   "br",   "center", "code",  "dd", "div",  "dl",   "dt",
    "em",    "embed", "h1",         "h2",     "h3",   "h4",     "h5",    "h6", "head", "hr",   "i",
    "img",   "li",    "listing",    "menu",   "meta", "nobr",   "ol",    "p",  "pre",  "ruby", "s",
    "small", "span",  "strong",     "strike", "sub",  "sup",    "table", "tt", "u",    "ul",   "var"};

// Start tags that close an open p element.
constexpr std::array<std::string_view, 33> CLOSES_P = {
    "address", "article",  "aside",      "blockquote", "center", "details", "dialog", "dir",  "div",
    "dl",      "fieldset", "figcaption", "figure",     "footer", "form",    "h1",     "h2",   "h3",
    "h4",      "h5",       "h6",         "header",     "hgroup", "hr",      "main",   "menu", "nav",
    "ol",      "p",        "pre",        "section",    "table",  "ul"};

constexpr std::size_t SCANNED_NODES = 5 * MAX_PAGE_NODES;

class depth_scan {
  public:
    explicit depth_scan(std::string_view html) : html_(html) {}

    std::size_t run(std::size_t stop_after) {
        std::size_t i = 0;
        // Past a few times the node limit's worth of tags and comments the parser stops the page anyway;
        // scanning on would only spend time. End tags and stray '<' make no node and are not counted, so
        // that a run of them cannot hide the nesting that follows.
        while (nodes_ < SCANNED_NODES && max_depth_ <= stop_after) {
            i = html_.find('<', i);
            if (i == std::string_view::npos) break;
            i = tag(i);
        }
        return max_depth_;
    }

  private:
    std::string_view html_;
    std::vector<std::string> stack_;
    std::unordered_map<std::string, std::size_t> open_count_;
    std::size_t foreign_ = 0;     // open svg and math elements
    std::size_t selects_ = 0;     // open select elements
    std::size_t nodes_ = 0;       // start tags and comments seen
    bool font_breakout_ = false;  // the last start tag had a color, face or size attribute
    std::size_t max_depth_ = 0;

    char at(std::size_t i) const { return i < html_.size() ? html_[i] : '\0'; }

    bool in_select() const { return selects_ > 0; }

    std::size_t skip_to_gt(std::size_t i) const {
        const std::size_t gt = html_.find('>', i);
        return gt == std::string_view::npos ? html_.size() : gt + 1;
    }

    void push(std::string name) {
        if (name == "svg" || name == "math") ++foreign_;
        if (name == "select") ++selects_;
        ++open_count_[name];
        stack_.push_back(std::move(name));
        max_depth_ = std::max(max_depth_, stack_.size());
    }

    void pop() {
        const std::string& name = stack_.back();
        if (name == "svg" || name == "math") --foreign_;
        if (name == "select") --selects_;
        --open_count_[name];
        stack_.pop_back();
    }

    bool top_is(std::string_view a, std::string_view b = {}, std::string_view c = {}) const {
        if (stack_.empty()) return false;
        const std::string& t = stack_.back();
        return t == a || (!b.empty() && t == b) || (!c.empty() && t == c);
    }

    void end_tag(const std::string& name) {
        const auto it = open_count_.find(name);
        if (it == open_count_.end() || it->second == 0) return;  // stray end tag: ignored by the parser too
        std::vector<std::string> reopened;
        while (stack_.back() != name) {
            if (is_one_of(stack_.back(), FORMATTING_ELEMENTS)) reopened.push_back(stack_.back());
            pop();
        }
        pop();
        for (auto r = reopened.rbegin(); r != reopened.rend(); ++r) push(std::move(*r));
    }

    void implied_ends(std::string_view name) {
        if (name == "td" || name == "th") {
            while (top_is("td", "th")) pop();
        } else if (name == "tr") {
            while (top_is("td", "th", "tr")) pop();
        } else if (name == "tbody" || name == "thead" || name == "tfoot") {
            while (top_is("td", "th", "tr") || top_is("tbody", "thead", "tfoot")) pop();
        } else if (name == "li") {
            while (top_is("li")) pop();
        } else if (name == "dt" || name == "dd") {
            while (top_is("dt", "dd")) pop();
        } else if (name == "option") {
            while (top_is("option")) pop();
        } else if (name == "optgroup") {
            while (top_is("option", "optgroup")) pop();
        } else if (name == "rt" || name == "rp" || name == "rb") {
            while (top_is("rt", "rp", "rb")) pop();
        }
        if (top_is("p") && is_one_of(name, CLOSES_P)) pop();
    }

    // A comment from "<!--" at i; returns the index after it, with the tokenizer's early endings.
    std::size_t comment(std::size_t i) const {
        std::size_t j = i + 4;
        if (at(j) == '>') return j + 1;
        if (at(j) == '-' && at(j + 1) == '>') return j + 2;
        for (;;) {
            const std::size_t dashes = html_.find("--", j);
            if (dashes == std::string_view::npos) return html_.size();
            std::size_t k = dashes + 2;
            while (at(k) == '-') ++k;
            if (at(k) == '>') return k + 1;
            if (at(k) == '!' && at(k + 1) == '>') return k + 2;
            j = dashes + 1;
        }
    }

    std::size_t read_name(std::size_t i, std::string& name) const {
        name.clear();
        while (i < html_.size() && !is_html_space(html_[i]) && html_[i] != '/' && html_[i] != '>')
            name += ascii_lower(html_[i++]);
        return i;
    }

    // Attributes up to and including '>'; tells whether the tag ended in "/>".
    std::size_t attributes(std::size_t i, bool& self_closing) {
        self_closing = false;
        while (i < html_.size()) {
            const char c = html_[i];
            if (c == '>') return i + 1;
            if (is_html_space(c)) {
                ++i;
                continue;
            }
            if (c == '/') {
                if (at(i + 1) == '>') {
                    self_closing = true;
                    return i + 2;
                }
                ++i;
                continue;
            }
            // An attribute name (a leading '=' belongs to it), then maybe a value.
            const std::size_t name_start = i;
            ++i;
            while (i < html_.size() && !is_html_space(html_[i]) && html_[i] != '/' && html_[i] != '>' &&
                   html_[i] != '=')
                ++i;
            std::string attribute_name;
            for (std::size_t k = name_start; k < i && k - name_start < 5; ++k)
                attribute_name += ascii_lower(html_[k]);
            if (i - name_start <= 5 &&
                (attribute_name == "color" || attribute_name == "face" || attribute_name == "size"))
                font_breakout_ = true;
            std::size_t k = i;
            while (is_html_space(at(k))) ++k;
            if (at(k) != '=') continue;
            ++k;
            while (is_html_space(at(k))) ++k;
            if (at(k) == '"' || at(k) == '\'') {
                const std::size_t end = html_.find(html_[k], k + 1);
                if (end == std::string_view::npos) return html_.size();
                i = end + 1;
            } else {
                while (k < html_.size() && !is_html_space(html_[k]) && html_[k] != '>') ++k;
                i = k;
            }
        }
        return i;
    }

    // Case-insensitive search for "</name" from i; the index of the '<', or the end.
    std::size_t find_end_tag(std::size_t i, std::string_view name) const {
        for (;;) {
            const std::size_t lt = html_.find("</", i);
            if (lt == std::string_view::npos) return html_.size();
            bool match = lt + 2 + name.size() <= html_.size();
            for (std::size_t k = 0; match && k < name.size(); ++k)
                match = ascii_lower(html_[lt + 2 + k]) == name[k];
            const char after = at(lt + 2 + name.size());
            if (match && (is_html_space(after) || after == '/' || after == '>')) return lt;
            i = lt + 2;
        }
    }

    // The markup that starts with '<' at i; returns where scanning continues.
    std::size_t tag(std::size_t i) {
        const char c = at(i + 1);
        if (c == '!' || c == '?') ++nodes_;  // a comment, or a doctype
        if (c == '!') {
            if (html_.substr(i, 4) == "<!--") return comment(i);
            return skip_to_gt(i + 2);  // doctype, CDATA, bogus comment
        }
        if (c == '?') return skip_to_gt(i + 2);
        std::string name;
        if (c == '/') {
            if (!is_ascii_letter(at(i + 2))) return skip_to_gt(i + 2);
            // An end tag's attributes are tokenized as a start tag's are: a quoted '>' does not end it.
            bool ignored = false;
            const std::size_t after = attributes(read_name(i + 2, name), ignored);
            end_tag(name);
            return after;
        }
        if (!is_ascii_letter(c)) return i + 1;  // a literal '<' in text
        ++nodes_;
        bool self_closing = false;
        font_breakout_ = false;
        const std::size_t after = attributes(read_name(i + 1, name), self_closing);
        // A font with one of these attributes leaves SVG and MathML content as the other breakout tags do.
        if (foreign_ > 0 && (is_one_of(name, FOREIGN_BREAKOUT) || (name == "font" && font_breakout_)))
            while (foreign_ > 0) pop();
        if (foreign_ == 0 && in_select()) {
            // The parser ignores every other start tag inside a select, raw-text ones included.
            if (name == "select" || name == "input" || name == "keygen" || name == "textarea")
                end_tag("select");
            else if (name != "option" && name != "optgroup" && name != "script" && name != "template")
                return after;
            if (name == "select") return after;
        }
        // In SVG and MathML content these names are ordinary elements, closed only by "/>" or an end tag.
        if (foreign_ == 0 && (is_one_of(name, VOID_ELEMENTS) || is_one_of(name, MORE_VOID_ELEMENTS)))
            return after;
        // "/>" closes an element only in SVG and MathML content; on an HTML element it is ignored.
        if (self_closing && (foreign_ > 0 || name == "svg" || name == "math")) return after;
        if (name == "plaintext") {
            push(name);
            return html_.size();
        }
        if (foreign_ == 0 && is_one_of(name, RAW_TEXT_ELEMENTS)) {
            push(name);  // it counts while open
            const std::size_t end = find_end_tag(after, name);
            pop();
            return end == html_.size() ? end : skip_to_gt(end + 2);
        }
        // An open a is closed by the next a (the adoption agency), so runs of unclosed links stay flat.
        if (name == "a") end_tag(name);
        implied_ends(name);
        push(std::move(name));
        return after;
    }
};

}  // namespace

std::size_t estimate_nesting_depth(std::string_view html, std::size_t stop_after) {
    return depth_scan{html}.run(stop_after);
}

}  // namespace uainflect
