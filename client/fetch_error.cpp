// The program's own words for the failures the page reader can meet, and the cap on foreign texts.
#include "client/fetch_error.h"

#include "client/parser/page_limits.h"
#include "text/utf8.h"

namespace uainflect {
namespace {

std::string n(std::size_t value) {
    return std::to_string(value);
}

// Figures come from the limit constants, so the message follows when a limit changes. Byte sizes
// are shifted down to whole units, which drops a remainder: a limit of 1536 KiB would read as 1
// MiB.
std::string limit_text(failure_cause cause) {
    switch (cause) {
        case failure_cause::nodes:
            return "要素とテキストが " + n(MAX_PAGE_NODES) + " 個を超えています";
        case failure_cause::attributes:
            return "属性が " + n(MAX_ATTRIBUTES) + " 個を超える要素があります";
        case failure_cause::nesting:
            return "要素の入れ子が " + n(MAX_NESTING_DEPTH) + " 段を超えています";
        case failure_cause::html_rejected:
            return "HTML パーサーが受け付けませんでした";
        case failure_cause::page_text:
            return "UTF-8 にすると " + n(MAX_PAGE_TEXT >> 20) + " MiB を超えます";
        case failure_cause::table_rows:
            return "変化表の行が " + n(MAX_TABLE_ROWS) + " 行を超えています";
        case failure_cause::row_cells:
            return "変化表の1行のセルが " + n(MAX_ROW_CELLS) + " 個を超えています";
        case failure_cause::cell_text:
            return "変化表のセルのテキストが " + n(MAX_CELL_TEXT >> 10) + " KiB を超えています";
        case failure_cause::table_text:
            return "変化表のテキストが合わせて " + n(MAX_TABLE_TEXT >> 20) + " MiB を超えています";
        case failure_cause::hidden_fields:
            return "検索フォームの隠しフィールドが " + n(MAX_HIDDEN_FIELDS) + " 個を超えています";
        case failure_cause::hidden_field_size:
            return "検索フォームの隠しフィールドの名前か値が " + n(MAX_HIDDEN_FIELD_BYTES >> 10) +
                   " KiB を超えています";
        case failure_cause::hidden_text:
            return "検索フォームの隠しフィールドが合わせて " + n(MAX_HIDDEN_TEXT >> 10) +
                   " KiB を超えています";
        case failure_cause::form_body:
            return "送信するフォームが " + n(MAX_FORM_BODY_BYTES >> 10) + " KiB を超えます";
        // Causes that are not page limits end here; the empty result is the signal
        // unreadable_page_text checks for.
        default:
            return {};
    }
}

}  // namespace

std::string unreadable_page_text(failure_cause cause) {
    const std::string what = limit_text(cause);
    // An empty text stays empty, so the prefix never appears without a reason behind it.
    return what.empty() ? what : "ページを読めません: " + what;
}

// A cause without a text still throws: what() is then empty, but kind() and cause() remain usable.
void throw_unreadable_page(failure_cause cause) {
    throw fetch_error(failure_kind::page_unreadable, unreadable_page_text(cause), cause);
}

std::string capped_text(std::string_view text, std::size_t max_chars) {
    const std::string_view kept = text::first_code_points(text, max_chars);
    // Equal byte sizes mean nothing was cut, so the text is returned without a mark.
    if (kept.size() == text.size()) return std::string(text);
    // The mark comes on top of max_chars: ten letters with a cap of 4 give four letters and "…",
    // five code points.
    return std::string(kept) + "…";
}

}  // namespace uainflect
