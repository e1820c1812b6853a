/*
 * Paints two small pixmaps from fixed coordinates, so no image file is read at run time. Both
 * functions clear the pixmap to transparent first, since a new QPixmap starts with undefined
 * content, and then paint back to front: later shapes cover earlier ones, so the order of the
 * calls is part of the picture.
 */
#include "ui/pictures.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace punchvane {

QPixmap logoPicture() {
  QPixmap picture(120, 20);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);

  QLinearGradient background(0, 0, 0, 20);
  background.setColorAt(0, QColor(0x2b, 0x5d, 0x8c));
  background.setColorAt(1, QColor(0x17, 0x3a, 0x5c));
  painter.setPen(Qt::NoPen);
  painter.setBrush(background);
  // The half-pixel inset keeps the antialiased edge inside the pixmap: 0.5 + 119 ends at 119.5 of
  // 120.
  painter.drawRoundedRect(QRectF(0.5, 0.5, 119, 19), 4, 4);

  // A weather vane: a pole with an arrow whose tail is a punched card.
  painter.setPen(QPen(QColor(0xf2, 0xb1, 0x34), 1.4));
  painter.drawLine(QPointF(11, 4), QPointF(11, 17));
  painter.setBrush(QColor(0xf2, 0xb1, 0x34));
  painter.setPen(Qt::NoPen);
  painter.drawPolygon(QPolygonF({QPointF(15, 7), QPointF(19, 9.5), QPointF(15, 12)}));
  // The shaft runs from x 4 to 16, under the card drawn next and one unit into the arrow head.
  painter.drawRect(QRectF(4, 8.6, 12, 1.8));
  painter.setBrush(QColor(0xf5, 0xf5, 0xf0));
  painter.drawRect(QRectF(3, 5.5, 5, 8));
  painter.setBrush(QColor(0x17, 0x3a, 0x5c));
  painter.drawRect(QRectF(4.2, 7, 1.2, 1.6));
  painter.drawRect(QRectF(5.8, 10, 1.2, 1.6));

  QFont font(QStringLiteral("DejaVu Sans"));
  // A size in pixels keeps the text within the 20-pixel height whatever the screen's resolution.
  font.setPixelSize(12);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(0xf5, 0xf5, 0xf0));
  painter.drawText(QRectF(23, 0, 95, 20), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Punchvane"));
  return picture;
}

QPixmap folderPicture() {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor outline(0x8a, 0x63, 0x10);

  // The back with its tab, then the open front leaning forward.
  QPainterPath back;
  back.moveTo(1.5, 3.5);
  back.lineTo(6, 3.5);
  back.lineTo(7.5, 5);
  back.lineTo(14.5, 5);
  back.lineTo(14.5, 13.5);
  back.lineTo(1.5, 13.5);
  back.closeSubpath();
  painter.setPen(QPen(outline, 1));
  painter.setBrush(QColor(0xe0, 0xa8, 0x2e));
  painter.drawPath(back);

  // The outline pen set for the back still applies to the front.
  painter.setBrush(QColor(0xf7, 0xcf, 0x5b));
  painter.drawPolygon(
      QPolygonF({QPointF(3.5, 7), QPointF(15.5, 7), QPointF(14, 13.5), QPointF(1.5, 13.5)}));
  return picture;
}

}  // namespace punchvane
