// Reading the search form and the inflection table out of the dictionary's pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shaping/table_row.h"

namespace uainflect {

/// Form fields in submission order. Assigning to a name already present replaces its value and keeps its
/// place; a new name goes to the end.
class form_fields {
  public:
    void assign(std::string name, std::string value);
    /// The entries in order, each name once.
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    /// The value of a name, absent when the name is not there.
    std::optional<std::string> find(std::string_view name) const;

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::unordered_map<std::string, std::size_t> index_;  // name -> position in entries_
};

/// The hidden inputs of the first form whose id is exactly "form1", at any depth inside it, in document
/// order; an input without a value attribute gives the empty value, one without a name is not a field.
/// Absent when the page has no such form. Throws fetch_error (page_unreadable) when the parser rejects
/// the page or the fields pass MAX_HIDDEN_FIELDS, MAX_HIDDEN_FIELD_BYTES or MAX_HIDDEN_TEXT.
std::optional<form_fields> find_hidden_fields(std::string_view html);

/// The rows of the first table whose border is "1" and whose align is "center"; absent when there is none.
/// Every tr inside it (nested tables' too) that holds a td or th gives one row of all the td and th
/// inside it, each cell's text pieces trimmed and joined by one space. Throws fetch_error when the
/// parser rejects the page or the table crosses a limit of page_limits.h.
std::optional<std::vector<table_row>> extract_inflection_table(std::string_view html);

}  // namespace uainflect
