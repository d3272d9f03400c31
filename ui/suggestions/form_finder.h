// The engine of the dictionary-form suggestions: loads the morphology dictionary and stems words on a
// thread of its own.
//
//   main_window::show_outcome()        the first lookup that found no table, before its dialog
//     form_finder::start_loading()     UI thread
//       [dictionary thread]            morphology_dictionary: reads and indexes the files
//     loaded() or unavailable(reason)  UI thread, once
//   main_window::show_outcome()        a lookup found no table, its dialog closed
//     form_finder::find_forms(word)    UI thread; the latest word replaces one not yet taken
//       [dictionary thread]            dictionary_forms(word)
//     forms_found(word, forms)         UI thread, unless forget() came first
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "ui/suggestions/morphology_dictionary.h"

namespace uainflect {

/// Owns one morphology dictionary on one thread, which loads it and answers every question, so that the
/// dictionary is never used from two threads. Lives on the UI thread, where every member is called and
/// every signal is emitted; nothing of it blocks that thread but the destructor, for as long as a load
/// that has begun still takes (hunspell cannot stop one half-way).
class form_finder : public QObject {
    Q_OBJECT

  public:
    explicit form_finder(morphology_files files, QObject* parent = nullptr);
    ~form_finder() override;
    form_finder(const form_finder&) = delete;
    form_finder& operator=(const form_finder&) = delete;

    /// Starts loading the dictionary; a second call does nothing.
    void start_loading();
    /// From loaded() on.
    bool is_loaded() const;
    /// From unavailable() on: no question will ever be answered.
    bool is_unavailable() const;

    /// Looks for the dictionary forms of a word (UTF-8 as looked up). Answered by forms_found() once the
    /// dictionary is loaded, unless another word or forget() comes first; never when it is unavailable.
    void find_forms(const QString& word);
    /// No answer to a question asked so far is emitted any more.
    void forget();

  signals:
    void loaded();
    /// The dictionary cannot serve; `reason` is the sentence the user reads. Emitted at most once, and
    /// then nothing else is.
    void unavailable(const QString& reason);
    /// The forms of `word`, possibly none, in the dictionary's order.
    void forms_found(const QString& word, const QStringList& forms);

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace uainflect
