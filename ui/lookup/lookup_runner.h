// The lookup engine: the one way from a word to the grid's rows, and the reserve of ready searches.
//
// One lookup, from Return to the grid:
//
//   main_window::get_declension()       Return, keypad Enter or 取得: the field's word, trimmed
//     lookup_runner::run(word)          UI thread: the deadline starts; the freshest ready search is taken
//       [lookup thread]
//       dictionary_service::look_up()   the POST on the ready search's connection (GET and POST without)
//       shape_display_rows()            the grid's rows, glossed
//       every failure on the way is caught here, and only here
//     lookup_runner::finished(outcome)  UI thread
//   main_window::show_outcome()         the rows into the grid, or one dialog
//
// Beside it, the reserve: up to SEARCH_RESERVE_SIZE searches, each made by a preparing thread of its own
// (a search in flight until it is ready, or has failed). One place refills it, when the window's first
// frame is out, when a lookup's word has gone out or the lookup has ended, and when the user edits the
// word; searches past their age or failed are dropped then. A search whose connection the server has
// closed keeps its fields and cookies and still serves, on a fresh connection; one whose connection the
// server kept and then closed after a pause is made again, once per place between two lookups. While
// preparations fail, the reserve backs off (PREPARATION_BACKOFF, doubling) and then tries one search at
// the next edit; a lookup then, with no search, fails at once when the service was out of reach. No timer
// sends anything, so an idle window sends nothing once its reserve is full.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shaping/table_shaping.h"
#include "ui/lookup/dictionary_service.h"

namespace uainflect {

/// How one lookup ended.
struct lookup_outcome {
    /// Absent when the answer held no table; otherwise the grid's rows, none when the table had none.
    std::optional<std::vector<display_row>> rows;
    /// What the user reads of a failure. A table whose rows could not be shaped has empty `rows` too.
    std::optional<QString> failure;
    /// Cancelled by the user: nothing to show.
    bool cancelled = false;
};

/// Runs the lookups of one window against its dictionary service, each on a thread of its own, and keeps
/// searches ready for the next ones. Lives on the UI thread, where every member is called and every
/// signal is emitted; nothing of it blocks that thread but stop(), for as long as the service takes to
/// honour a stop (a lookup's steps look every CONTEXT_POLL_INTERVAL at most).
///
/// A lookup's deadline starts when run() is called and covers everything: the wait for a search still in
/// flight, the exchanges, the parses and a retry. Each lookup ends in exactly one finished(), never after
/// stop().
class lookup_runner : public QObject {
    Q_OBJECT

  public:
    /// The service must outlive the runner.
    explicit lookup_runner(dictionary_service& service, QObject* parent = nullptr);
    ~lookup_runner() override;
    lookup_runner(const lookup_runner&) = delete;
    lookup_runner& operator=(const lookup_runner&) = delete;

    /// Starts looking up a trimmed word. False, and nothing started, while a lookup runs or after stop().
    bool run(const std::string& word);
    /// From run() until finished() is emitted.
    bool is_running() const;

    /// Searches are made ready from now on; the reserve fills at once.
    void start_preparing();
    /// The user changed the word: the next Return comes soon, so the reserve drops what can no longer
    /// serve it and fills up again.
    void word_edited();

    /// Ends the running lookup early; it ends in a cancelled outcome. Nothing happens when none runs.
    void cancel();
    /// Ends the running lookup and every preparation, and waits for their threads. Nothing is emitted
    /// afterwards and nothing runs again.
    void stop();

  signals:
    /// A lookup ended; is_running() is already false.
    void finished(const uainflect::lookup_outcome& outcome);

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace uainflect
