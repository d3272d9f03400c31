#include "ui/suggestions/morphology_dictionary.h"

#include <hunspell.hxx>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "shaping/morphology_query.h"
#include "text/utf8.h"

namespace uainflect {

namespace {

// A dictionary form longer than any word that is asked is not one; it is dropped, not cut.
constexpr std::size_t MAX_FORM_BYTES = 4 * MAX_QUERY_CODE_POINTS;

const std::string UNAVAILABLE = "辞書形の候補は使えません: ";
const std::string MISSING = UNAVAILABLE + "ウクライナ語の形態辞書（hunspell-uk）が見つかりません";
const std::string UNREADABLE = UNAVAILABLE + "ウクライナ語の形態辞書（hunspell-uk）を読み込めません";
const std::string NOT_UTF8 = UNAVAILABLE + "ウクライナ語の形態辞書（hunspell-uk）が UTF-8 ではありません";

// hunspell takes a file it cannot open for an empty one and serves no word: both files are checked
// before it reads them.
void check_readable(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) throw morphology_unavailable(MISSING);
    if (!std::filesystem::is_regular_file(status)) throw morphology_unavailable(UNREADABLE);
    std::ifstream file(path, std::ios::binary);
    char first = 0;
    if (!file.get(first)) throw morphology_unavailable(UNREADABLE);
}

bool is_well_formed_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const text::decoded_code_point d = text::decode_utf8(text, i);
        if (d.cp == text::NOT_A_CODE_POINT) return false;
        i += d.len;
    }
    return true;
}

}  // namespace

morphology_files debian_ukrainian_morphology() {
    return {"/usr/share/hunspell/uk_UA.aff", "/usr/share/hunspell/uk_UA.dic"};
}

morphology_dictionary::morphology_dictionary(const morphology_files& files) {
    check_readable(files.affixes);
    check_readable(files.words);
    hunspell_ = std::make_unique<Hunspell>(files.affixes.c_str(), files.words.c_str());
    // The queries and the forms handed on are UTF-8; a dictionary in an 8-bit set would take and give
    // other bytes. hunspell reads the set from the .aff's SET line, ISO 8859-1 without one.
    if (hunspell_->get_dict_encoding() != "UTF-8") throw morphology_unavailable(NOT_UTF8);
}

morphology_dictionary::~morphology_dictionary() = default;

std::vector<std::string> morphology_dictionary::dictionary_forms(std::string_view word) {
    std::vector<std::string> forms;
    for (const std::string& query : morphology_queries(word)) {
        for (std::string& form : hunspell_->stem(query)) {
            if (form.empty() || form.size() > MAX_FORM_BYTES || !is_well_formed_utf8(form) || form == word ||
                std::find(forms.begin(), forms.end(), form) != forms.end())
                continue;
            forms.push_back(std::move(form));
            if (forms.size() == MAX_DICTIONARY_FORMS) return forms;
        }
    }
    return forms;
}

}  // namespace uainflect
