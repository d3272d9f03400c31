// A hunspell morphology dictionary: the dictionary forms of a word.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class Hunspell;

namespace uainflect {

/// The two files of a hunspell dictionary.
struct morphology_files {
    std::filesystem::path affixes;  ///< the .aff file
    std::filesystem::path words;    ///< the .dic file
};

/// Where Debian's hunspell-uk installs the Ukrainian dictionary.
morphology_files debian_ukrainian_morphology();

/// The most dictionary forms taken for one word: one for each of Alt+1 to Alt+9.
inline constexpr std::size_t MAX_DICTIONARY_FORMS = 9;

/// A dictionary that cannot serve; what() is the sentence the user reads (UTF-8, Japanese).
class morphology_unavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// A loaded dictionary. Loading reads and indexes the whole word list (about 0.6 s of CPU and 40 MB for
/// Debian's Ukrainian one), so it belongs on a thread of its own; hunspell keeps state between calls,
/// so one thread at a time may use an object.
class morphology_dictionary {
  public:
    /// Loads the dictionary; morphology_unavailable when a file is missing or unreadable, or the
    /// dictionary is not in UTF-8.
    explicit morphology_dictionary(const morphology_files& files);
    ~morphology_dictionary();
    morphology_dictionary(const morphology_dictionary&) = delete;
    morphology_dictionary& operator=(const morphology_dictionary&) = delete;

    /// The dictionary forms of which the word (UTF-8) is a form, in the dictionary's order: first those of
    /// the word as the dictionary spells it (morphology_queries()), then those of its lower case. Without
    /// repeats and without the word itself; at most MAX_DICTIONARY_FORMS.
    std::vector<std::string> dictionary_forms(std::string_view word);

  private:
    std::unique_ptr<Hunspell> hunspell_;
};

}  // namespace uainflect
