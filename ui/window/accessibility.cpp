#include "ui/window/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace uainflect {

namespace {

// The role a widget takes, set as a property so that one factory serves any widget class.
constexpr char ROLE_PROPERTY[] = "uainflect_accessible_role";

class status_line_interface : public QAccessibleWidget {
  public:
    explicit status_line_interface(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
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
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

void install_factory() {
    static const bool installed = [] {
        QAccessible::installFactory(make_interface);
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

}  // namespace uainflect
