// How the clipboard watch reads the system clipboard: one interface, one implementation per window
// system, and the one factory that decides which.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "ui/clipboard/clipboard_offer.h"

namespace uainflect {

/// Where the watch reads the clipboard.
enum class clipboard_source {
    automatic,     ///< A connection of the watch's own where the window system allows one, else Qt's.
    toolkit_only,  ///< Qt's clipboard only (what a focused window sees).
};

/// Reads the clipboard whenever its content may have changed, and hands each reading to the thread
/// the reader was made on (the UI thread) through offered(). A reader reads only while reading is on;
/// what changed meanwhile is read when it comes on. No reader blocks the UI thread on another client
/// beyond what its platform leaves no way around (see the implementations).
class clipboard_reader : public QObject {
    Q_OBJECT

  public:
    /// How well the reader follows the clipboard.
    enum class health {
        following,    ///< As designed.
        reconnected,  ///< The connection broke and a new one follows the clipboard again.
        fallen_back,  ///< The connection broke for good: only what Qt's clipboard tells is seen now.
    };

    ~clipboard_reader() override = default;

    /// While on, every new content (and, when switching on, one that changed while off) is read once.
    virtual void set_reading(bool on) = 0;
    /// True when copies made while another window has the focus are seen.
    virtual bool sees_background_copies() const = 0;
    /// True when selection_types() reports every new selection, the window's own copies included, as the
    /// window system took it: a copy can then be confirmed by seeing it there.
    virtual bool sees_selection_types() const { return false; }
    /// The mechanism, for the curious reader of a test log ("X11", a Wayland protocol's global name, "Qt").
    virtual QString name() const = 0;
    /// What the user should know about this way of reading, said once when the watch first comes on;
    /// empty when nothing.
    virtual QString caveat() const { return {}; }
    virtual health state() const { return health::following; }

  signals:
    /// One reading of a new content. A concealed text arrives as its digest only.
    void offered(const uainflect::clipboard_offer& offer);
    /// The MIME types of each new selection, content never read (empty: the selection was cleared).
    void selection_types(const QStringList& types);
    /// The reader's health changed (see state()).
    void health_changed();
};

/// The reader for the window system Qt runs on: X11's selection on a connection and thread of its own;
/// on Wayland a data-control connection of its own where the compositor offers one; Qt's clipboard
/// otherwise, and always with `toolkit_only`. The one place that asks which platform this is.
std::unique_ptr<clipboard_reader> make_clipboard_reader(clipboard_source source);

}  // namespace uainflect
