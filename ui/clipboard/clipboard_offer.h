// What one read of the clipboard found, whichever way it was read, and the rules that every read
// shares: the mark of concealed content, the salted digest kept of it, and the longest usable text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>

#include "ui/window/word_limit.h"

class QMimeData;

namespace uainflect {

/// The longest text the word field holds. A longer clipboard text is not taken at all rather than
/// silently cut.
inline constexpr qsizetype MAX_CLIPBOARD_CHARS = MAX_WORD_CHARS;
/// The most bytes any reader takes from a clipboard owner: enough for MAX_CLIPBOARD_CHARS of UTF-8 text
/// (at most three bytes per UTF-16 unit) with some whitespace around it. More means "too long".
inline constexpr std::size_t MAX_CLIPBOARD_BYTES = 4 * MAX_CLIPBOARD_CHARS;

/// The MIME type with which password managers (KeePassXC, KDE's) mark a copied secret.
inline constexpr char CONCEALED_MARK[] = "x-kde-passwordManagerHint";

/// The MIME type with which the window marks its own copies of more than one cell (a range, the whole
/// table), which the watch never takes into the word field: the user copied them to take them elsewhere.
/// A single cell goes unmarked, so that the watch takes it as the next word.
inline constexpr char OWN_COPY_MARK[] = "application/x-ua-inflect-own-copy";

/// One reading of the clipboard. A concealed text is never carried, only its digest.
struct clipboard_offer {
    enum class kind {
        text,        ///< `text` holds the offered text (untrimmed).
        no_text,     ///< Empty, or no text format among the offered ones.
        concealed,   ///< Marked concealed; `digest` holds the salted digest of its trimmed text.
        too_long,    ///< More than the word field holds; nothing of it is kept.
        unreadable,  ///< The owner did not answer in time, or the transfer failed.
        own_copy,    ///< The window's own copy (OWN_COPY_MARK); never read.
    };
    kind what = kind::no_text;
    QString text;
    QByteArray digest;
};

/// True when `formats` carries one of the platforms' marks of concealed content.
bool has_concealed_mark(const QStringList& formats);

/// True when `formats` carries OWN_COPY_MARK.
bool has_own_copy_mark(const QStringList& formats);

/// An offer of the window's own copy, whose text is not read.
clipboard_offer own_copy_offer();

/// True when the clipboard's owner marks its content as concealed (a password manager's copy).
bool is_concealed_clipboard(const QMimeData& data);

/// SHA-256 of a per-process random salt followed by `text` trimmed, as UTF-8. The salt is drawn once,
/// from the kernel, and never leaves memory, so a digest says nothing outside this process.
QByteArray concealed_digest(const QString& text);

/// An offer from raw bytes in UTF-8 as a reader received them: too long, a concealed digest or a text.
clipboard_offer offer_from_utf8(const QByteArray& bytes, bool concealed, bool truncated);

/// Reads Qt's view of the clipboard once, with Qt's own waits.
clipboard_offer offer_from_mime_data(const QMimeData* data);

}  // namespace uainflect
