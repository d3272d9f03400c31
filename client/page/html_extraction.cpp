// The walks over gumbo's tree that find the search form, its hidden inputs and the inflection table.
//
// Every walk is iterative with an explicit stack: a page may nest hundreds of levels deep, and a
// recursive walk overflows the stack long before gumbo's own limits.
#include "client/page/html_extraction.h"

#include <cstring>

#include "client/fetch_error.h"
#include "client/page/parsed_page.h"
#include "client/parser/page_limits.h"
#include "text/whitespace.h"

namespace uainflect {
namespace {

bool is_element(const GumboNode* n) {
    return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

const GumboVector& children_of(const GumboNode* n) {
    return n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
}

bool has_tag(const GumboNode* n, GumboTag tag) {
    return is_element(n) && n->v.element.tag == tag;
}

// gumbo folds attribute names to lower case; values keep their case and are compared exactly.
const char* attribute(const GumboNode* n, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name);
    return a == nullptr ? nullptr : a->value;
}

bool attribute_is(const GumboNode* n, const char* name, const char* value) {
    const char* v = attribute(n, name);
    return v != nullptr && std::strcmp(v, value) == 0;
}

// Pre-order walk over the descendants of root (root itself excluded). visit(node) returns false to
// skip the node's subtree.
template <typename Visit>
void walk_descendants(const GumboNode* root, Visit visit) {
    std::vector<const GumboNode*> stack;
    auto push_children = [&stack](const GumboNode* n) {
        if (n->type != GUMBO_NODE_DOCUMENT && !is_element(n)) return;
        const GumboVector& kids = children_of(n);
        for (unsigned i = kids.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(kids.data[i - 1]));
    };
    push_children(root);
    while (!stack.empty()) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (visit(n)) push_children(n);
    }
}

template <typename Pred>
const GumboNode* find_first(const GumboNode* root, Pred pred) {
    const GumboNode* found = nullptr;
    walk_descendants(root, [&](const GumboNode* n) {
        if (found != nullptr) return false;
        if (is_element(n) && pred(n)) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

// Text inside these elements is no part of a cell's text.
bool hides_text(const GumboNode* n) {
    if (n->type == GUMBO_NODE_TEMPLATE) return true;
    if (n->type != GUMBO_NODE_ELEMENT) return false;
    const GumboTag t = n->v.element.tag;
    return t == GUMBO_TAG_SCRIPT || t == GUMBO_TAG_STYLE || t == GUMBO_TAG_TEMPLATE || t == GUMBO_TAG_RT ||
           t == GUMBO_TAG_RP;
}

// A bound on the text that the rows may hold in all. Nested tables repeat their texts in every cell
// around them, so a hostile page could otherwise multiply its size many times over.
class text_budget {
  public:
    void spend(std::size_t n) {
        if (n > left_) throw_unreadable_page(failure_cause::table_text);
        left_ -= n;
    }

  private:
    std::size_t left_ = MAX_TABLE_TEXT;
};

std::string cell_text(const GumboNode* cell, text_budget& budget) {
    std::string text;
    walk_descendants(cell, [&](const GumboNode* n) {
        switch (n->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA: {
                std::string piece = text::trim_spaces(n->v.text.text);
                if (!piece.empty()) {
                    if (text.size() + 1 + piece.size() > MAX_CELL_TEXT)
                        throw_unreadable_page(failure_cause::cell_text);
                    budget.spend(piece.size() + 1);
                    if (!text.empty()) text += ' ';
                    text += piece;
                }
                return false;
            }
            case GUMBO_NODE_COMMENT:
                return false;
            default:
                return !hides_text(n);
        }
    });
    return text;
}

}  // namespace

void form_fields::assign(std::string name, std::string value) {
    const auto [it, inserted] = index_.try_emplace(name, entries_.size());
    if (inserted)
        entries_.emplace_back(std::move(name), std::move(value));
    else
        entries_[it->second].second = std::move(value);
}

std::optional<std::string> form_fields::find(std::string_view name) const {
    const auto it = index_.find(std::string(name));
    if (it == index_.end()) return std::nullopt;
    return entries_[it->second].second;
}

std::optional<form_fields> find_hidden_fields(std::string_view html) {
    const parsed_page page{html};
    const GumboNode* form = find_first(page.document(), [](const GumboNode* n) {
        return has_tag(n, GUMBO_TAG_FORM) && attribute_is(n, "id", "form1");
    });
    if (form == nullptr) return std::nullopt;
    form_fields fields;
    std::size_t count = 0, text = 0;
    walk_descendants(form, [&](const GumboNode* n) {
        if (has_tag(n, GUMBO_TAG_INPUT) && attribute_is(n, "type", "hidden")) {
            // An input without a name takes no part in a form submission.
            if (const char* name = attribute(n, "name")) {
                const char* value = attribute(n, "value");
                const std::string_view name_text = name, value_text = value == nullptr ? "" : value;
                if (name_text.size() > MAX_HIDDEN_FIELD_BYTES || value_text.size() > MAX_HIDDEN_FIELD_BYTES)
                    throw_unreadable_page(failure_cause::hidden_field_size);
                // Counted as they come, a repeated name too: the limits bound the walk, not only the result.
                if (++count > MAX_HIDDEN_FIELDS) throw_unreadable_page(failure_cause::hidden_fields);
                text += name_text.size() + value_text.size();
                if (text > MAX_HIDDEN_TEXT) throw_unreadable_page(failure_cause::hidden_text);
                fields.assign(std::string(name_text), std::string(value_text));
            }
        }
        return true;
    });
    return fields;
}

std::optional<std::vector<table_row>> extract_inflection_table(std::string_view html) {
    const parsed_page page{html};
    const GumboNode* table = find_first(page.document(), [](const GumboNode* n) {
        return has_tag(n, GUMBO_TAG_TABLE) && attribute_is(n, "border", "1") &&
               attribute_is(n, "align", "center");
    });
    if (table == nullptr) return std::nullopt;
    text_budget budget;
    std::vector<table_row> rows;
    walk_descendants(table, [&](const GumboNode* n) {
        if (!has_tag(n, GUMBO_TAG_TR)) return true;
        table_row row;
        walk_descendants(n, [&](const GumboNode* c) {
            if (has_tag(c, GUMBO_TAG_TD) || has_tag(c, GUMBO_TAG_TH)) {
                if (row.size() == MAX_ROW_CELLS) throw_unreadable_page(failure_cause::row_cells);
                row.push_back(cell_text(c, budget));
            }
            return true;  // cells of tables nested in a cell belong to this row too
        });
        if (row.empty()) return true;
        if (rows.size() == MAX_TABLE_ROWS) throw_unreadable_page(failure_cause::table_rows);
        rows.push_back(std::move(row));
        return true;  // and the rows of nested tables follow as rows of their own
    });
    return rows;
}

}  // namespace uainflect
