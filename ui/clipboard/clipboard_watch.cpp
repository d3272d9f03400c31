#include "ui/clipboard/clipboard_watch.h"

#include <QGuiApplication>
#include <utility>

#include "text/whitespace.h"

namespace uainflect {

namespace {

constexpr int CLIPBOARD_TICK_MS = 1000;

const QString RECONNECTED_NOTICE = QStringLiteral("クリップボードの監視が途切れたため、つなぎ直しました");
const QString FALLEN_BACK_NOTICE = QStringLiteral(
    "クリップボードの監視が途切れました: "
    "ほかのウィンドウでのコピーは、このウィンドウに戻ったときに取り込みます");

}  // namespace

clipboard_watch::clipboard_watch(clipboard_source source, QObject* parent)
    : QObject(parent), reader_(make_clipboard_reader(source)) {
    tick_.setInterval(CLIPBOARD_TICK_MS);
    connect(&tick_, &QTimer::timeout, this, &clipboard_watch::check_clipboard);
    connect(reader_.get(), &clipboard_reader::offered, this, &clipboard_watch::on_offer);
    connect(reader_.get(), &clipboard_reader::health_changed, this, &clipboard_watch::on_reader_health);
    // Where only Qt's clipboard is read, a change made elsewhere is told in the same moment as the
    // activation; the check then runs now, not at the next tick.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) check_at_once();
    });
}

clipboard_watch::~clipboard_watch() = default;

void clipboard_watch::set_on(bool on) {
    on_ = on;
    offer_.reset();
    // The reader transfers content only while the watch is on.
    reader_->set_reading(on_);
    // Restarting on every switch-on keeps the ticks one second apart from the check that it runs.
    if (on_)
        tick_.start();
    else
        tick_.stop();
}

bool clipboard_watch::sees_background_copies() const {
    return reader_->sees_background_copies();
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

bool clipboard_watch::check_at_once() {
    if (!on_) return false;
    // During a lookup this joins the one check that runs after it.
    if (held_) {
        check_due_ = true;
        return false;
    }
    if (offer_) consider(*std::exchange(offer_, std::nullopt));
    return true;
}

void clipboard_watch::on_offer(const clipboard_offer& offer) {
    if (!on_) return;
    // A concealed text is remembered even while a lookup holds the watch: a newer reading of the same
    // text without the mark may replace this one before it is considered.
    if (offer.what == clipboard_offer::kind::concealed) concealed_.insert(offer.digest);
    // Only the newest reading counts; the check runs now rather than at the next tick.
    offer_ = offer;
    check_at_once();
}

void clipboard_watch::on_reader_health() {
    switch (reader_->state()) {
        case clipboard_reader::health::following:
            return;
        case clipboard_reader::health::reconnected:
            emit notice(RECONNECTED_NOTICE);
            return;
        case clipboard_reader::health::fallen_back:
            emit notice(FALLEN_BACK_NOTICE);
            return;
    }
}

void clipboard_watch::check_clipboard() {
    if (check_at_once()) emit checked();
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
        case clipboard_offer::kind::own_copy:
            return;
    }
    const QString text = QString::fromStdString(text::trim_spaces(offer.text.toStdString()));
    if (text.isEmpty() || text == last_clipboard_) return;
    if (!concealed_.isEmpty() && concealed_.contains(concealed_digest(text))) return;
    last_clipboard_ = text;
    emit text_taken(text);
}

}  // namespace uainflect
