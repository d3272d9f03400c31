#include "ui/clipboard/clipboard_offer.h"

#include <sys/random.h>

#include <QCryptographicHash>
#include <QMimeData>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "text/whitespace.h"

namespace uainflect {

namespace {

using salt_bytes = std::array<char, 32>;

salt_bytes draw_salt() {
    salt_bytes salt{};
    std::size_t filled = 0;
    while (filled < salt.size()) {
        const ssize_t got = getrandom(salt.data() + filled, salt.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        // Without randomness the digests could be matched against guesses outside the process.
        if (got <= 0) std::abort();
        filled += static_cast<std::size_t>(got);
    }
    return salt;
}

QString trimmed(const QString& text) {
    return QString::fromStdString(text::trim_spaces(text.toStdString()));
}

}  // namespace

bool has_concealed_mark(const QStringList& formats) {
    for (const QString& format : formats) {
        // KDE's and KeePassXC's mark on X11 and Wayland. Its value is "secret" wherever it is set;
        // the mark alone is taken as enough, so that a value of another spelling never lets a
        // secret through.
        if (format == QLatin1String(CONCEALED_MARK)) return true;
        // The macOS pasteboard type and the Windows clipboard format, as Qt names foreign formats.
        if (format.contains(QLatin1String("org.nspasteboard.ConcealedType")) ||
            format.contains(QLatin1String("ExcludeClipboardContentFromMonitorProcessing")))
            return true;
    }
    return false;
}

bool has_own_copy_mark(const QStringList& formats) {
    return formats.contains(QLatin1String(OWN_COPY_MARK));
}

clipboard_offer own_copy_offer() {
    clipboard_offer offer;
    offer.what = clipboard_offer::kind::own_copy;
    return offer;
}

bool is_concealed_clipboard(const QMimeData& data) {
    return has_concealed_mark(data.formats());
}

QByteArray concealed_digest(const QString& text) {
    static const salt_bytes SALT = draw_salt();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(SALT.data(), static_cast<qsizetype>(SALT.size())));
    hash.addData(trimmed(text).toUtf8());
    return hash.result();
}

clipboard_offer offer_from_utf8(const QByteArray& bytes, bool concealed, bool truncated) {
    clipboard_offer offer;
    if (truncated) {
        offer.what = clipboard_offer::kind::too_long;
        return offer;
    }
    QString text = QString::fromUtf8(bytes);
    if (concealed) {
        offer.what = clipboard_offer::kind::concealed;
        offer.digest = concealed_digest(text);
        return offer;
    }
    if (text.size() > MAX_CLIPBOARD_CHARS && trimmed(text).size() > MAX_CLIPBOARD_CHARS) {
        offer.what = clipboard_offer::kind::too_long;
        return offer;
    }
    offer.what = clipboard_offer::kind::text;
    offer.text = std::move(text);
    return offer;
}

clipboard_offer offer_from_mime_data(const QMimeData* data) {
    if (data == nullptr) return {};
    if (has_own_copy_mark(data->formats())) return own_copy_offer();
    if (!data->hasText()) return {};
    // The formats are known before any transfer: a concealed text is still read, but only to be
    // turned into its digest here.
    const bool concealed = is_concealed_clipboard(*data);
    const QString text = data->text();
    return offer_from_utf8(text.toUtf8(), concealed, false);
}

}  // namespace uainflect
