// The lookup engine: searches prepared ahead, one lookup at a time within one deadline, cancellation.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "ui/dictionary_service.h"

namespace uainflect {

/// Runs the lookups of one window against its dictionary service, each on a thread of its own, and keeps
/// a search prepared for the next one. Lives on the UI thread, where every member is called and every
/// signal is emitted; nothing of it blocks that thread but stop(), for as long as the service takes to
/// honour a stop (a lookup's steps look every CONTEXT_POLL_INTERVAL at most).
///
/// A lookup's deadline starts when run() is called and covers everything: the wait for a search still
/// being prepared, the exchanges, the parses and a retry. Each lookup ends in exactly one of
/// succeeded(), failed() or cancelled(), never after stop().
class lookup_runner : public QObject {
    Q_OBJECT

  public:
    /// The service must outlive the runner.
    explicit lookup_runner(dictionary_service& service, QObject* parent = nullptr);
    ~lookup_runner() override;
    lookup_runner(const lookup_runner&) = delete;
    lookup_runner& operator=(const lookup_runner&) = delete;

    /// Starts looking up a trimmed word, with the prepared search when a usable one is there or on its
    /// way. False, and nothing started, while another lookup runs or after stop().
    bool run(const std::string& word);
    bool is_running() const;
    /// Fills up the reserve of searches for the next lookups (PREPARED_SEARCH_RESERVE, counting those on
    /// their way), after dropping those past their age or failed; nothing when it is full. The runner
    /// calls it itself as soon as a lookup's request has gone out.
    void prepare_next();
    /// Ends the running lookup early; it ends in cancelled(). Nothing happens when none runs.
    void cancel();
    /// Ends the running lookup and every preparation, and waits for their threads. Nothing is emitted
    /// afterwards and nothing runs again.
    void stop();
    /// Turns the event loop until no lookup runs: for callers that go on only with a lookup's outcome
    /// shown (scripts and tests). Returns at once when none runs.
    void wait();

  signals:
    /// A table was found (`rows` holds its rows, possibly none), or none was (`rows` is empty).
    void succeeded(const fetch_result& rows);
    /// The lookup failed; `description` is what the user reads.
    void failed(const QString& description);
    void cancelled();
    /// Emitted after a lookup's outcome has been handled, when no lookup runs any more.
    void idle();

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace uainflect
