#include "ui/window/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLoggingCategory>
#include <QVariant>

namespace uainflect {

namespace {

// The role a widget takes, set as a property so that one factory serves any widget class.
constexpr char ROLE_PROPERTY[] = "uainflect_accessible_role";
// A notification's text, kept apart from the accessible name, whose every change is an event of its own.
constexpr char NEWS_PROPERTY[] = "uainflect_news";

class status_line_interface : public QAccessibleWidget {
  public:
    explicit status_line_interface(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

class notification_interface : public QAccessibleWidget {
  public:
    explicit notification_interface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return widget()->property(NEWS_PROPERTY).toString();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* make_interface(const QString& /*class_name*/, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    const QVariant role = object->property(ROLE_PROPERTY);
    if (!role.isValid()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (role.toInt() == QAccessible::StatusBar) {
        if (auto* label = qobject_cast<QLabel*>(widget)) return new status_line_interface(label);
        return nullptr;
    }
    if (role.toInt() == QAccessible::Notification) return new notification_interface(widget);
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

void install_factory() {
    static const bool installed = [] {
        QAccessible::installFactory(make_interface);
        // Qt's tree view keeps every accessible interface it made for a cell, and once the cell's row
        // has gone the bridge warns of each question a screen reader asks about it, which it does while
        // it handles events sent before the row went. Nothing is wrong then, and nothing is printed.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.accessibility.atspi.warning=false"));
        return true;
    }();
    (void)installed;
}

}  // namespace

void mark_as_window(QWidget& window) {
    install_factory();
    window.setProperty(ROLE_PROPERTY, static_cast<int>(QAccessible::Window));
}

void mark_as_status_line(QLabel& label) {
    install_factory();
    label.setProperty(ROLE_PROPERTY, static_cast<int>(QAccessible::StatusBar));
    // QLabel announces each new text as a change of its name while it has no accessible name of its own.
    label.setAccessibleName(QString());
}

void mark_as_notification(QWidget& widget) {
    install_factory();
    widget.setProperty(ROLE_PROPERTY, static_cast<int>(QAccessible::Notification));
}

void show_notification(QWidget& notification, const QString& text) {
    notification.setProperty(NEWS_PROPERTY, text);
    // One event: the showing, whose source's name is read as it is handled. Whether the widget was
    // shown before does not matter to a screen reader, which presents each such event.
    QAccessibleEvent shown(&notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

QString notification_text(const QWidget& notification) {
    return notification.property(NEWS_PROPERTY).toString();
}

}  // namespace uainflect
