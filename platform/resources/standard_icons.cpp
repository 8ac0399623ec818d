#include <QPainter>
#include <QPainterPath>

#include "platform/resources/icon_internal.h"
#include "platform/resources/resources.h"

namespace platform {

namespace {

// The question mark on a blue disc, drawn here at the size of a system icon, so that a
// template's "#32514" shows the same picture on every desktop.
QImage QuestionPicture()
{
    constexpr int kSize = 32;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(QPointF(12, 10), 20);
    fill.setColorAt(0, QColor(112, 170, 238));
    fill.setColorAt(1, QColor(28, 84, 176));
    painter.setPen(QPen(QColor(20, 58, 128), 1.2));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(1.5, 1.5, kSize - 3, kSize - 3));

    QPainterPath hook;
    hook.moveTo(11.2, 12.0);
    hook.cubicTo(11.2, 8.6, 13.4, 7.0, 16.0, 7.0);
    hook.cubicTo(18.8, 7.0, 20.8, 8.8, 20.8, 11.4);
    hook.cubicTo(20.8, 14.2, 16.0, 15.2, 16.0, 18.6);
    hook.lineTo(16.0, 19.6);
    painter.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(hook);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(16.0, 24.4), 2.2, 2.2);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

HICON StandardIcon(LPCTSTR name)
{
    if (name != IDI_QUESTION) return nullptr;
    // Made once, and like every icon resource it lives as long as the process.
    static HICON__* const question = new HICON__{QuestionPicture()};
    return question;
}

}  // namespace platform
