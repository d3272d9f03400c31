#include "ui/fonts/fonts.h"

#include <QFontDatabase>

namespace uainflect {

QStringList arial_families() {
    static const QStringList FAMILIES = [] {
        const QStringList candidates{QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                     QStringLiteral("Arimo")};
        // The installed families as they are: hasFamily() would also ask fontconfig what each name
        // stands for, a match against every font.
        const QStringList installed = QFontDatabase::families();
        for (const QString& family : candidates)
            if (installed.contains(family, Qt::CaseInsensitive)) return QStringList{family};
        return candidates;
    }();
    return FAMILIES;
}

}  // namespace uainflect
