/*
 * Draws one fixed sample twice, regular then bold, into an image that is dropped on return; only
 * the toolkit's font and glyph caches keep anything of it.
 */
#include "ui/fonts/glyph_warmup.h"

#include <QImage>
#include <QPainter>

namespace uainflect {

void warm_up_glyphs(const QFont& font) {
    // Every Cyrillic letter, Ukrainian's own among them, and the Japanese of the grammar terms.
    static const QString sample = QStringLiteral(
        "АБВГҐДЕЄЖЗИІЇЙКЛМНОПРСТУФХЦЧШЩЬЮЯ абвгґдеєжзиіїйклмнопрстуфхцчшщьюя ’ "
        "однина（単数） множина（複数） називний（主格） родовий（属格） давальний（与格） знахідний（対格） "
        "орудний（造格） місцевий（前置格） кличний（呼格） чоловічий（男性） жіночий（女性） "
        "середній（中性） "
        "відмінок（格） особа（人称） час（時制） дієслово（動詞） теперішній（現在） минулий（過去） "
        "майбутній（未来）");
    // Declared before the painter so that it outlives it: a QPainter has to end before its paint
    // device is destroyed.
    QImage canvas(2400, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    for (const bool bold : {false, true}) {
        QFont f = font;
        f.setBold(bold);
        painter.setFont(f);
        painter.drawText(QRect(0, 0, canvas.width(), canvas.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         sample);
    }
}

}  // namespace uainflect
