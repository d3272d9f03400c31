#include "ui/clipboard_watch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <utility>

#include "shaping/whitespace.h"
#include "ui/background_selection.h"
#include "ui/x11_selection.h"

namespace uainflect {

namespace {

constexpr int CLIPBOARD_TICK_MS = 1000;

bool is_x11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

clipboard_watch::clipboard_watch(clipboard_source source, QObject* parent) : QObject(parent) {
    tick_.setInterval(CLIPBOARD_TICK_MS);
    connect(&tick_, &QTimer::timeout, this, &clipboard_watch::check_clipboard);
    // Qt reports a new owner on X11 (XFixes) at once, on Wayland only while a window has the focus
    // (and then in the same moment as the activation). Either way the check that follows runs now,
    // not at the next tick.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &clipboard_watch::on_clipboard_changed);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) check_at_once();
    });
    if (source == clipboard_source::automatic) {
        background_ = background_selection::open();
        if (background_)
            connect(background_.get(), &background_selection::offered, this,
                    &clipboard_watch::on_background_offer);
    }
}

clipboard_watch::~clipboard_watch() = default;

void clipboard_watch::set_on(bool on) {
    on_ = on;
    // The data-control connection reads the selection only while the watch is on.
    if (background_) {
        background_offer_.reset();
        background_->set_reading(on_);
    }
    // Restarting on every switch-on keeps the ticks one second apart from the check that it runs.
    if (on_)
        tick_.start();
    else
        tick_.stop();
}

bool clipboard_watch::sees_background_copies() const {
    return background_ != nullptr;
}

void clipboard_watch::hold() {
    held_ = true;
}

void clipboard_watch::release() {
    held_ = false;
    if (!check_due_) return;
    check_due_ = false;
    check_clipboard();
}

void clipboard_watch::on_clipboard_changed() {
    may_have_changed_ = true;
    check_at_once();
}

bool clipboard_watch::check_at_once() {
    if (!on_) return false;
    // During a lookup this joins the one check that runs after it.
    if (held_) {
        check_due_ = true;
        return false;
    }
    run_check();
    return true;
}

void clipboard_watch::on_background_offer(const clipboard_offer& offer) {
    if (!on_) return;
    // Only the newest reading counts; the check runs now rather than at the next tick.
    background_offer_ = offer;
    check_at_once();
}

void clipboard_watch::check_clipboard() {
    if (check_at_once()) emit checked();
}

void clipboard_watch::run_check() {
    if (background_) {
        if (background_offer_) consider(*std::exchange(background_offer_, std::nullopt));
    } else if (may_have_changed_) {
        may_have_changed_ = false;
        consider(read_toolkit_clipboard());
    }
}

clipboard_offer clipboard_watch::read_toolkit_clipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Qt asks another X client for each format and waits up to 5 s per request; a reader of the
    // watch's own bounds the whole read instead. Content of this program's own is read in process.
    if (is_x11() && !clipboard->ownsClipboard()) {
        if (std::optional<x11_read> read = read_x11_clipboard(stalled_x11_owner_)) {
            // Qt may report the same owner more than once; one that did not answer is not waited
            // for again until another client takes the clipboard.
            stalled_x11_owner_ = read->offer.what == clipboard_offer::kind::unreadable ? read->owner : 0;
            return std::move(read->offer);
        }
    }
    return offer_from_mime_data(clipboard->mimeData());
}

void clipboard_watch::consider(const clipboard_offer& offer) {
    switch (offer.what) {
        case clipboard_offer::kind::concealed:
            concealed_.insert(offer.digest);
            return;
        case clipboard_offer::kind::text:
            break;
        case clipboard_offer::kind::no_text:
        case clipboard_offer::kind::too_long:
        case clipboard_offer::kind::unreadable:
            return;
    }
    const QString text = QString::fromStdString(trim_spaces(offer.text.toStdString()));
    if (text.isEmpty() || text == last_clipboard_) return;
    if (!concealed_.isEmpty() && concealed_.contains(concealed_digest(text))) return;
    last_clipboard_ = text;
    emit text_taken(text);
}

}  // namespace uainflect
